#pragma once

#include <string>

#include "common/real.h"
#include "common/text.h"

namespace rocof {

// The digit stage of the general number text: the magnitude, rounded, equals
// digits x 10^exponent.
struct DecimalForm {
  bool negative = false;
  std::string digits = "0";  // no leading zero; "0" alone for zero
  int exponent = 0;          // power of ten of the last digit
};

// 16 significant digits of a value held with a 64-bit significand; a value
// that is not finite raises Overflow.
DecimalForm toDecimalForm(Wide value);

// The general text form: a sign position ("-" or a blank) and the number with
// up to 16 significant digits, fixed point from 0.1 to below 10^16, exponent
// form outside. Raises Overflow for a value that is not finite.
[[nodiscard]] Text makeNumberText(Wide value);

// The same text for a decimal form already made.
[[nodiscard]] Text makeNumberText(const DecimalForm& form);

// The fixed-point layout of a decimal form at any magnitude: the sign
// position, the integer digits (none below 1) and, when a non-zero digit
// follows the units position, "." and the fraction up to its last non-zero
// digit.
[[nodiscard]] Text makeFixedPointText(const DecimalForm& form);

}  // namespace rocof
