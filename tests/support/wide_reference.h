#pragma once

#include <cfloat>
#include <cmath>
#include <limits>

#include "common/real.h"

namespace rocof::testing {

// The platform's long double as the reference that tests compare the
// evaluation type with (the C library's conversions, logarithms): it holds
// every value of the evaluation type exactly where its significand has 64
// bits or more and its exponent range reaches as far (x86-64, aarch64).
static_assert(LDBL_MANT_DIG >= 64 && LDBL_MAX_EXP >= 16384 && LDBL_MIN_EXP <= -16381,
              "the tests need a long double that holds every evaluated value");

#if ROCOF_PORTABLE_WIDE
inline long double reference(Wide value) {
  if (isnan(value)) return std::numeric_limits<long double>::quiet_NaN();
  const long double sign = signbit(value) ? -1.0L : 1.0L;
  if (isinf(value)) return sign * std::numeric_limits<long double>::infinity();
  const int field = value.signAndExponent() & Extended80::ExponentMask;
  const int exponent = field == 0 ? Extended80::MinExponent : field - Extended80::Bias;
  return sign * std::ldexp(static_cast<long double>(value.significand()), exponent - 63);
}
#else
inline long double reference(Wide value) {
  return value;
}
#endif

}  // namespace rocof::testing
