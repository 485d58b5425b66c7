#include "numbers/number_text.h"

#include <cstddef>
#include <cstdlib>
#include <string>

namespace rocof {
namespace {

constexpr int SignificantDigits = 16;

char signPosition(const DecimalForm& form) {
  return form.negative ? '-' : ' ';
}

// Digits with a point at the given power of ten: "123.45", ".0012".
void appendFixedPoint(Text& text, const std::string& digits, int exponent) {
  const int count = static_cast<int>(digits.size());
  if (count > -exponent) {
    const auto integerCount = static_cast<std::size_t>(count + exponent);
    text.append(digits, 0, integerCount);
    text += '.';
    text.append(digits, integerCount);
  } else {
    text += '.';
    text.append(static_cast<std::size_t>(-exponent - count), '0');
    text += digits;
  }
}

void appendExponentForm(Text& text, const std::string& digits, int exponent) {
  text += digits.front();
  if (digits.size() > 1) {
    text += '.';
    text.append(digits, 1);
  }
  const int power = exponent + static_cast<int>(digits.size()) - 1;
  text += 'E';
  text += power < 0 ? '-' : '+';
  std::string magnitude = std::to_string(std::abs(power));
  if (magnitude.size() < 3) magnitude.insert(0, 3 - magnitude.size(), '0');
  text += magnitude;
}

// Drops the zeros at the end of the digits after the point, and the point
// when no digit is left after it.
void dropTrailingFractionZeros(Text& text) {
  const std::size_t point = text.find('.');
  if (point == Text::npos) return;
  std::size_t end = text.find('E', point);
  if (end == Text::npos) end = text.size();
  std::size_t keep = end;
  while (keep > point + 1 && text[keep - 1] == '0') --keep;
  if (keep == point + 1) keep = point;
  text.erase(keep, end - keep);
}

}  // namespace

Text makeNumberText(const DecimalForm& form) {
  const int count = static_cast<int>(form.digits.size());
  const int p = form.exponent;
  Text text(1, signPosition(form));
  if (p == 0) {
    text += form.digits;
  } else if (p > 0 && count + p <= SignificantDigits) {
    text += form.digits;
    text.append(static_cast<std::size_t>(p), '0');
  } else if (p < 0 && -p <= SignificantDigits) {
    appendFixedPoint(text, form.digits, p);
  } else {
    appendExponentForm(text, form.digits, p);
  }
  dropTrailingFractionZeros(text);
  return text;
}

Text makeNumberText(Wide value) {
  return makeNumberText(toDecimalForm(value));
}

Text makeFixedPointText(const DecimalForm& form) {
  Text text(1, signPosition(form));
  if (form.exponent >= 0) {
    text += form.digits;
    text.append(static_cast<std::size_t>(form.exponent), '0');
  } else {
    appendFixedPoint(text, form.digits, form.exponent);
  }
  dropTrailingFractionZeros(text);
  return text;
}

}  // namespace rocof
