#pragma once

#include "common/real.h"
#include "common/text.h"

namespace rocof {

// The value of a field line read as a hexadecimal numeral, most significant
// digit first. Every character takes a digit position; characters other than
// 0-9 and upper-case A-F count as the digit 0. Each digit's exact weight is
// added to the running value, which is rounded to single precision after every
// position, so numerals of more than six significant positions lose low-order
// digits. Raises Overflow when a partial sum lies beyond the single range.
[[nodiscard]] Real decodeHexField(const Text& text);

}  // namespace rocof
