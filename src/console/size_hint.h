#pragma once

#include <string>

namespace rocof {

// What the last row says on a terminal of `width` columns by `height` rows
// that is smaller than the picture: the fullest of a few forms that fits in
// its width, down to "60x20 < 80x25", cut only when not even that fits.
[[nodiscard]] std::string sizeHintText(int width, int height);

}  // namespace rocof
