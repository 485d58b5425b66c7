#pragma once

#include "common/real.h"
#include "common/text.h"

namespace rocof {

// A value with exactly two decimals, cut (not rounded) from its 16-digit
// decimal form. With `shift` the value is first moved 0.005 away from zero,
// the sum kept with a 64-bit significand.
[[nodiscard]] Text makeTripValueText(Real value, bool shift);

}  // namespace rocof
