#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "support/extended80_cases.h"

namespace rocof::testing {

// What each checked operation does, written once for any type with the
// arithmetic, conversions and exact helpers of the evaluation type. The
// portable type and the x87's long double both run this code, so that
// their outcomes can differ only where the types do. `bitsOf` gives a
// value's outcome; `a` and `b` are the operands in the type.
template <typename T, typename BitsOf>
Outcome evaluateAs(Operation operation, const Operands& operands, T a, T b, BitsOf bitsOf) {
  using std::fabs, std::floor, std::frexp, std::isfinite, std::isinf, std::isnan, std::ldexp,
      std::rint, std::signbit;
  const std::uint64_t source = operands.a.significand();
  switch (operation) {
    case Operation::Add:
      return bitsOf(a + b);
    case Operation::Subtract:
      return bitsOf(a - b);
    case Operation::Multiply:
      return bitsOf(a * b);
    case Operation::Divide:
      return bitsOf(a / b);
    case Operation::Negate:
      return bitsOf(-a);
    case Operation::Compare:
      return {static_cast<std::uint64_t>((a < b) | (a <= b) << 1 | (a > b) << 2 | (a >= b) << 3 |
                                         (a == b) << 4 | (a != b) << 5),
              0, 0};
    case Operation::ToFloat:
      return {std::bit_cast<std::uint32_t>(static_cast<float>(a)), 0, 0};
    case Operation::ToDouble:
      return {std::bit_cast<std::uint64_t>(static_cast<double>(a)), 0, 0};
    case Operation::FromFloat:
      return bitsOf(static_cast<T>(std::bit_cast<float>(static_cast<std::uint32_t>(source))));
    case Operation::FromDouble:
      return bitsOf(static_cast<T>(std::bit_cast<double>(source)));
    case Operation::FromInteger: {
      const Outcome fromSigned = bitsOf(static_cast<T>(static_cast<std::int64_t>(source)));
      const Outcome fromUnsigned = bitsOf(static_cast<T>(source));
      return {fromSigned.first, fromUnsigned.first, fromSigned.second << 16 | fromUnsigned.second};
    }
    case Operation::ToInteger: {
      // Only within each integer's range; 0 stands for out of range.
      Outcome outcome;
      if (a >= static_cast<T>(-0x1p63) && a < static_cast<T>(0x1p63)) {
        outcome.first = static_cast<std::uint64_t>(static_cast<std::int64_t>(a));
      }
      if (a >= static_cast<T>(0.0) && a < static_cast<T>(0x1p64)) {
        outcome.second = static_cast<std::uint64_t>(a);
      }
      if (a > static_cast<T>(-2147483649.0) && a < static_cast<T>(2147483648.0)) {
        outcome.third = static_cast<std::uint32_t>(static_cast<std::int32_t>(a));
      }
      return outcome;
    }
    case Operation::Frexp: {
      int exponent = 0;
      Outcome outcome = bitsOf(frexp(a, &exponent));
      outcome.third = static_cast<std::uint32_t>(exponent);
      return outcome;
    }
    case Operation::Ldexp:
      return bitsOf(ldexp(a, operands.power));
    case Operation::Rint:
      return bitsOf(rint(a));
    case Operation::Floor:
      return bitsOf(floor(a));
    case Operation::Fabs:
      return bitsOf(fabs(a));
    case Operation::Classify:
      return {
          static_cast<std::uint64_t>(isnan(a) | isinf(a) << 1 | isfinite(a) << 2 | signbit(a) << 3),
          0, 0};
  }
  return {};
}

}  // namespace rocof::testing
