#pragma once

#include <string>

namespace rocof {

// A byte string of 8-bit characters, 0 to 32767 long; the empty text is an
// ordinary value.
using Text = std::string;

inline constexpr int TextLengthLimit = 32767;

}  // namespace rocof
