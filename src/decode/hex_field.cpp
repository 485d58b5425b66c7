#include "decode/hex_field.h"

#include <cstddef>

#include "common/run_time_error.h"

namespace rocof {

namespace {

int digitValue(char character) {
  const auto code = static_cast<unsigned char>(character);
  if (code >= '0' && code <= '9') return code - '0';
  if (code >= 'A' && code <= 'F') return code - 'A' + 10;
  return 0;
}

// A non-zero digit of weight 2^128 or more makes the sum reach 2^128, beyond
// the largest single (2^128 - 2^104) and its rounding boundary.
constexpr std::size_t FirstOverflowingExponent = 128;

}  // namespace

Real decodeHexField(const Text& text) {
  const std::size_t length = text.size();
  Real value = 0;
  for (std::size_t i = 1; i <= length; ++i) {
    const int digit = digitValue(text[i - 1]);
    if (digit == 0) continue;  // adds nothing: the rounded sum is the value itself
    const std::size_t exponent = 4 * (length - i);
    if (exponent >= FirstOverflowingExponent) raiseError(ErrorCode::Overflow);
    // d * 16^(L-i) is a small integer times a power of two: exact in Wide.
    const Wide weighted = ldexp(static_cast<Wide>(digit), static_cast<int>(exponent));
    value = storeReal(static_cast<Wide>(value) + weighted);
  }
  return value;
}

}  // namespace rocof
