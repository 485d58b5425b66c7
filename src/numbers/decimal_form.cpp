#include <cstdint>
#include <string>

#include "common/run_time_error.h"
#include "numbers/number_text.h"
#include "numbers/power_of_ten.h"

namespace rocof {
namespace {

// log10(2) rounded to a 64-bit significand.
constexpr Wide Log10Of2 = wideScaled(0x9a209a84fbcff799, -65);

constexpr Wide LowestScaled = wideScaled(1000000000000000, 0);    // 10^15
constexpr Wide HighestScaled = wideScaled(10000000000000000, 0);  // 10^16

std::string digitsOf(Wide whole) {
  return std::to_string(static_cast<std::uint64_t>(whole));
}

}  // namespace

DecimalForm toDecimalForm(Wide value) {
  DecimalForm form;
  if (value == 0) return form;
  if (!isfinite(value)) raiseError(ErrorCode::Overflow);
  form.negative = value < 0;
  const Wide magnitude = fabs(value);

  // magnitude = s x 2^e with 1 <= s < 2.
  int binaryExponent = 0;
  const Wide s = 2 * frexp(magnitude, &binaryExponent);
  const int e = binaryExponent - 1;

  // The power of ten of the first digit, or one off either way.
  // (rint rounds to nearest, ties to even: the viewer never changes the
  // rounding mode.)
  const int d = static_cast<int>(rint(static_cast<Wide>(e) * Log10Of2));

  // Whole numbers below 2^52 keep their own digits.
  if (d >= 0 && d <= 15 && magnitude == rint(magnitude)) {
    form.digits = digitsOf(magnitude);
    return form;
  }

  // Scale to sixteen digits before the point: y = magnitude x 10^(-p), the
  // product of the two significands rounded once, then the powers of two.
  int p = d - 15;
  const BinaryPower scale = powerOfTen(-p);
  Wide y = ldexp(s * scale.significand, e + scale.binaryExponent);
  if (y > HighestScaled) {
    y = y / 10;
    ++p;
  } else if (y < LowestScaled) {
    y = y * 10;
    --p;
  }
  // Ties to even; 10^16 when the rounding carries (seventeen digits).
  form.digits = digitsOf(rint(y));
  form.exponent = p;
  return form;
}

}  // namespace rocof
