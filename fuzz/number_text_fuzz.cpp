// Number text, picture fields and trip value text over arbitrary values: the
// first ten bytes are an 80-bit value (any encoding), the next four a single,
// the next two pick a picture and the shift.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/run_time_error.h"
#include "numbers/number_text.h"
#include "numbers/picture_field.h"
#include "trips/trip_value_text.h"

namespace {

using rocof::Real;
using rocof::Text;
using rocof::Wide;

void require(bool condition) {
  if (!condition) std::abort();
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

void checkDecimalForm(const rocof::DecimalForm& form) {
  require(!form.digits.empty() && form.digits.size() <= 17);
  require(form.digits.find_first_not_of("0123456789") == std::string::npos);
  require(form.digits == "0" || form.digits[0] != '0');
  if (form.digits.size() == 17) require(form.digits == "10000000000000000");
  if (form.digits.size() < 16) require(form.exponent == 0);
}

void checkNumberText(const Text& text, Wide value) {
  require(text.size() >= 2 && text.size() <= 24);
  require(text[0] == (value < 0 ? '-' : ' '));
  const std::size_t e = text.find('E');
  const std::size_t end = e == Text::npos ? text.size() : e;
  require(end > 1);
  const std::size_t point = text.find('.');
  for (std::size_t i = 1; i < end; ++i) require(isDigit(text[i]) || i == point);
  if (point != Text::npos) require(text[end - 1] != '0' && text[end - 1] != '.');
  if (e != Text::npos) {
    require(text[e + 1] == '+' || text[e + 1] == '-');
    require(text.size() >= e + 5);
    for (std::size_t i = e + 2; i < text.size(); ++i) require(isDigit(text[i]));
  }
  // Near the top of the range the rounded digits may lie beyond it.
  if (std::fabs(value) < 1e4932L) {
    const Wide back = std::strtold(text.c_str(), nullptr);
    require(std::fabs(back - value) <= std::fabs(value) * 1e-14L);
  }
}

std::uint64_t timesPowerOfTen(std::uint64_t digits, int power) {
  while (power-- > 0) digits *= 10;
  return digits;
}

// Within a unit of the 16th digit of the correctly rounded conversion while the
// exponent has three digits; the power of ten loses a few bits beyond.
void checkAgainstCorrectRounding(const rocof::DecimalForm& form, Wide value) {
  // The C library reads a pseudo-denormal (exponent 0 with the integer bit
  // set) without its integer bit; arithmetic gives it its canonical form.
  volatile Wide one = 1;
  const Wide canonical = value * one;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15Le", std::fabs(canonical));
  const std::string text = buffer;
  const std::uint64_t theirs = std::stoull(text.substr(0, 1) + text.substr(2, 15));
  const int theirExponent = std::atoi(text.c_str() + text.find('e') + 1) - 15;
  const int common = std::min(form.exponent, theirExponent);
  const std::uint64_t a = timesPowerOfTen(std::stoull(form.digits), form.exponent - common);
  const std::uint64_t b = timesPowerOfTen(theirs, theirExponent - common);
  const bool threeDigits = std::fabs(value) > 1e-99L && std::fabs(value) < 1e99L;
  const std::uint64_t unit =
      timesPowerOfTen(threeDigits ? 1 : 9, std::max(form.exponent, theirExponent) - common);
  require((a > b ? a - b : b - a) <= unit);
}

template <typename Step>
bool raisesOverflow(Step step) {
  try {
    step();
  } catch (const rocof::RunTimeError& error) {
    require(error.code == rocof::ErrorCode::Overflow);
    return true;
  }
  return false;
}

void checkWide(Wide value) {
  const bool finite = std::isfinite(value);
  rocof::DecimalForm form;
  require(raisesOverflow([&] { form = rocof::toDecimalForm(value); }) == !finite);
  Text text;
  require(raisesOverflow([&] { text = rocof::makeNumberText(value); }) == !finite);
  if (!finite) return;
  checkDecimalForm(form);
  if (value != 0) checkAgainstCorrectRounding(form, value);
  checkNumberText(text, value);
  require(rocof::makeNumberText(form) == text);
}

void checkPicture(std::string_view picture, Real value) {
  Text text;
  require(raisesOverflow([&] { text = rocof::makePictureField(picture, value); }) ==
          !std::isfinite(value));
  if (!std::isfinite(value)) return;
  if (text[0] == '%') {
    require(text.size() >= 4 && text.back() == ' ' && text[text.size() - 2] != ' ');
    require(text[1] == '-' || isDigit(text[1]));
    return;
  }
  require(text.size() == picture.size());
  const std::size_t first = text.find_first_not_of(' ');
  require(first != Text::npos);
  const std::size_t point = picture.find('.');
  if (point != std::string_view::npos) require(text[point] == '.');
  for (std::size_t i = first; i < text.size(); ++i) {
    require(isDigit(text[i]) || text[i] == '.' || (i == first && text[i] == '-'));
  }
}

void checkTripValue(Real value, bool shift) {
  Text text;
  require(raisesOverflow([&] { text = rocof::makeTripValueText(value, shift); }) ==
          !std::isfinite(value));
  if (!std::isfinite(value)) return;
  const std::size_t point = text.find('.');
  require(point != Text::npos && point >= 1 && text.size() == point + 3);
  require(isDigit(text[point + 1]) && isDigit(text[point + 2]));
  require(text[0] == ' ' || text[0] == '-' || text[0] == '0');
  for (std::size_t i = 1; i < point; ++i) require(isDigit(text[i]));
}

constexpr std::string_view Pictures[] = {"##.###", "##.##", "###.##", "#.##", "#.#", "#####.####"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  unsigned char bytes[16] = {};
  std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);

  Wide wide = 0;
  std::memcpy(&wide, bytes, 10);
  Real single = 0;
  std::memcpy(&single, bytes + 10, 4);
  const std::string_view picture = Pictures[bytes[14] % std::size(Pictures)];
  const bool shift = (bytes[15] & 1) != 0;

  checkWide(wide);
  checkWide(single);
  if (std::isfinite(single)) {
    const Wide widened = single;
    checkWide(widened > 0 ? widened + 0.005 : widened - 0.005);
  }
  checkPicture(picture, single);
  checkTripValue(single, shift);
  if (std::isfinite(wide) && std::fabs(wide) <= 0x1.fffffep127L) {
    const auto rounded = static_cast<Real>(wide);
    checkPicture(picture, rounded);
    checkTripValue(rounded, shift);
  }
  return 0;
}
