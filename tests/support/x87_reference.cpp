#include "support/x87_reference.h"

#if ROCOF_HAS_X87

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "support/operation_evaluation.h"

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
  return evaluateAs(operation, operands, toX87(operands.a), toX87(operands.b), of);
}

}  // namespace rocof::testing

#endif
