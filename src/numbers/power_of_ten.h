#pragma once

#include "common/real.h"

namespace rocof {

// A power of ten as a 64-bit significand in [1, 2) and a power of two:
// 10^k ~ significand x 2^binaryExponent.
struct BinaryPower {
  Wide significand = 1;
  int binaryExponent = 0;
};

// 10^k. For 0 <= k <= 18 the exact double-precision value; any other power
// is computed with a 64-bit significand as 2^(k x log2(10)): the whole part of
// that exponent (rounded with a 64-bit significand) gives the power of two,
// 2 raised to its fraction gives the significand.
BinaryPower powerOfTen(int k);

// 2^fraction for 0 <= fraction < 1, rounded to the nearest value with a
// 64-bit significand.
Wide exp2Fraction(Wide fraction);

}  // namespace rocof
