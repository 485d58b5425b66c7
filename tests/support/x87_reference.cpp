#include "support/x87_reference.h"

#if ROCOF_HAS_X87

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace rocof::testing {
namespace {

// The x87 format in memory: the significand in bytes 0 to 7, the sign and
// exponent in bytes 8 and 9.
Outcome of(long double value) {
  const Extended80 bits = fromX87(value);
  return {bits.significand(), bits.signAndExponent(), 0};
}

}  // namespace

long double toX87(Extended80 value) {
  long double result = 0;
  const std::uint64_t significand = value.significand();
  const std::uint16_t signAndExponent = value.signAndExponent();
  std::memcpy(&result, &significand, sizeof significand);
  std::memcpy(reinterpret_cast<char*>(&result) + 8, &signAndExponent, sizeof signAndExponent);
  return result;
}

Extended80 fromX87(long double value) {
  std::uint64_t significand = 0;
  std::uint16_t signAndExponent = 0;
  std::memcpy(&significand, &value, sizeof significand);
  std::memcpy(&signAndExponent, reinterpret_cast<const char*>(&value) + 8, sizeof signAndExponent);
  return Extended80::fromBits(signAndExponent, significand);
}

Outcome evaluateOnX87(Operation operation, const Operands& operands) {
  const long double a = toX87(operands.a);
  const long double b = toX87(operands.b);
  switch (operation) {
    case Operation::Add:
      return of(a + b);
    case Operation::Subtract:
      return of(a - b);
    case Operation::Multiply:
      return of(a * b);
    case Operation::Divide:
      return of(a / b);
    case Operation::Negate:
      return of(-a);
    case Operation::Compare:
      return {static_cast<std::uint64_t>((a < b) | (a <= b) << 1 | (a > b) << 2 | (a >= b) << 3 |
                                         (a == b) << 4 | (a != b) << 5),
              0, 0};
    case Operation::ToFloat:
      return {std::bit_cast<std::uint32_t>(static_cast<float>(a)), 0, 0};
    case Operation::ToDouble:
      return {std::bit_cast<std::uint64_t>(static_cast<double>(a)), 0, 0};
    case Operation::FromFloat:
      return of(std::bit_cast<float>(static_cast<std::uint32_t>(operands.a.significand())));
    case Operation::FromDouble:
      return of(std::bit_cast<double>(operands.a.significand()));
    case Operation::FromInteger: {
      const Outcome fromSigned =
          of(static_cast<long double>(static_cast<std::int64_t>(operands.a.significand())));
      const Outcome fromUnsigned = of(static_cast<long double>(operands.a.significand()));
      return {fromSigned.first, fromUnsigned.first, fromSigned.second << 16 | fromUnsigned.second};
    }
    case Operation::ToInteger: {
      Outcome outcome;
      if (a >= -0x1p63L && a < 0x1p63L) {
        outcome.first = static_cast<std::uint64_t>(static_cast<std::int64_t>(a));
      }
      if (a >= 0 && a < 0x1p64L) outcome.second = static_cast<std::uint64_t>(a);
      if (a > -2147483649.0L && a < 2147483648.0L) {
        outcome.third = static_cast<std::uint32_t>(static_cast<std::int32_t>(a));
      }
      return outcome;
    }
    case Operation::Frexp: {
      int exponent = 0;
      Outcome outcome = of(std::frexp(a, &exponent));
      outcome.third = static_cast<std::uint32_t>(exponent);
      return outcome;
    }
    case Operation::Ldexp:
      return of(std::ldexp(a, operands.power));
    case Operation::Rint:
      return of(std::rint(a));
    case Operation::Floor:
      return of(std::floor(a));
    case Operation::Fabs:
      return of(std::fabs(a));
    case Operation::Classify:
      return {static_cast<std::uint64_t>(std::isnan(a) | std::isinf(a) << 1 |
                                         std::isfinite(a) << 2 | std::signbit(a) << 3),
              0, 0};
  }
  return {};
}

}  // namespace rocof::testing

#endif
