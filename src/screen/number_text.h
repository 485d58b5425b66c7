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
// that is not finite raises 6.
DecimalForm toDecimalForm(Wide value);

// The general text form: a sign position ("-" or a blank) and the number with
// up to 16 significant digits, fixed point from 0.1 to below 10^16, exponent
// form outside. Raises 6 for a value that is not finite.
Text makeNumberText(Wide value);

}  // namespace rocof
