#pragma once

#include <cfloat>
#include <cstdint>

#if ROCOF_PORTABLE_WIDE
#include "common/extended80.h"
#else
#include <cmath>
#endif

namespace rocof {

static_assert(FLT_MANT_DIG == 24 && FLT_RADIX == 2, "the viewer stores IEEE singles");

// Every numeric variable of the viewer holds a single-precision value.
using Real = float;

// Every expression is evaluated with a 64-bit binary significand and the
// exponent range of the x87 extended format, round to nearest, ties to even.
// Operands are widened exactly. Where `long double` is that format (x86-64)
// it is the processor's own type; elsewhere, or when the build asks for it,
// the integer implementation that gives the same bits.
#if ROCOF_PORTABLE_WIDE
using Wide = Extended80;

// significand x 2^power, exact for the values the evaluation type holds.
constexpr Wide wideScaled(std::uint64_t significand, int power) {
  return Extended80::scaled(significand, power);
}
#else
static_assert(LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384,
              "long double is not the x87 extended format: configure the portable type");
using Wide = long double;

constexpr Wide wideScaled(std::uint64_t significand, int power) {
  Wide value = static_cast<Wide>(significand);
  for (; power > 0; --power) value *= 2;
  for (; power < 0; ++power) value /= 2;
  return value;
}

// The exact helpers the number forms use, under the names the portable type
// gives them.
inline Wide fabs(Wide value) {
  return std::fabs(value);
}
inline Wide frexp(Wide value, int* exponent) {
  return std::frexp(value, exponent);
}
inline Wide ldexp(Wide value, int power) {
  return std::ldexp(value, power);
}
inline Wide rint(Wide value) {
  return std::rint(value);
}
inline Wide floor(Wide value) {
  return std::floor(value);
}
[[nodiscard]] inline bool isnan(Wide value) {
  return std::isnan(value);
}
[[nodiscard]] inline bool isinf(Wide value) {
  return std::isinf(value);
}
[[nodiscard]] inline bool isfinite(Wide value) {
  return std::isfinite(value);
}
[[nodiscard]] inline bool signbit(Wide value) {
  return std::signbit(value);
}
#endif

// Rounds an evaluated result once to single precision, as every store does.
// A result beyond the single range raises Overflow; a result that is not a
// number raises InvalidOperation (ErrorCode).
[[nodiscard]] Real storeReal(Wide value);

// Quotient with a 64-bit significand; a zero divisor (also 0/0) raises
// DivisionByZero.
Wide divide(Wide dividend, Wide divisor);

}  // namespace rocof
