#pragma once

#include <string_view>

#include "common/real.h"
#include "common/text.h"

namespace rocof {

// Writes a value into a numeric picture of "#" positions and one "."
// ("##.###"): rounded half away from zero to the picture's decimals,
// right-aligned, "0" before the point below 1, "-" in front of the first digit
// of a negative value. A value that does not fit comes out as "%", its number
// text without the blank sign position, and one blank.
//
// Every character before the first "." is a digit position, every one after
// it a decimal; a picture without "." has no decimals and shows no point.
// A value that is not finite raises Overflow, as its number text does.
[[nodiscard]] Text makePictureField(std::string_view picture, Real value);

}  // namespace rocof
