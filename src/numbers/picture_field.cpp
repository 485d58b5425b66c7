#include "numbers/picture_field.h"

#include <cstddef>
#include <string>

#include "numbers/number_text.h"

namespace rocof {
namespace {

// Below about 1E-36 a value is shown as zero.
constexpr int LowestShownPower = -36;

struct SplitDigits {
  std::string integer;   // no leading zero; may be empty
  std::string fraction;  // the digits after the point
  bool negative = false;
};

SplitDigits splitDigits(const DecimalForm& form) {
  const int count = static_cast<int>(form.digits.size());
  const int p = form.exponent;
  if (p + count - 1 < LowestShownPower) return {"0", "", false};
  SplitDigits split;
  split.negative = form.negative;
  if (p >= 0) {
    split.integer = form.digits;
    split.integer.append(static_cast<std::size_t>(p), '0');
  } else if (count > -p) {
    const auto integerCount = static_cast<std::size_t>(count + p);
    split.integer = form.digits.substr(0, integerCount);
    split.fraction = form.digits.substr(integerCount);
  } else {
    split.fraction.assign(static_cast<std::size_t>(-p - count), '0');
    split.fraction += form.digits;
  }
  return split;
}

// Adds one unit in the last place of a digit string, carrying through nines;
// returns true when the carry runs out of the first digit.
bool incrementDigits(std::string& digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  return true;
}

// Rounds the fraction to `decimals` digits on its first dropped digit alone.
void fitFraction(SplitDigits& split, std::size_t decimals) {
  if (split.fraction.size() <= decimals) {
    split.fraction.append(decimals - split.fraction.size(), '0');
    return;
  }
  const bool roundUp = split.fraction[decimals] >= '5';
  split.fraction.resize(decimals);
  if (roundUp && incrementDigits(split.fraction) && incrementDigits(split.integer)) {
    split.integer.insert(0, 1, '1');
  }
}

// The value's own number text, from the digits already made.
Text overflowForm(const DecimalForm& form) {
  Text number = makeNumberText(form);
  if (number.front() == ' ') number.erase(0, 1);
  return "%" + number + " ";
}

}  // namespace

Text makePictureField(std::string_view picture, Real value) {
  const std::size_t point = picture.find('.');
  const std::size_t before = point == std::string_view::npos ? picture.size() : point;
  const std::size_t decimals = point == std::string_view::npos ? 0 : picture.size() - point - 1;

  const DecimalForm form = toDecimalForm(static_cast<Wide>(value));
  SplitDigits split = splitDigits(form);
  fitFraction(split, decimals);
  if (split.integer.size() > before) return overflowForm(form);

  Text text;
  if (split.negative) text += '-';
  text += split.integer.empty() ? std::string("0") : split.integer;
  if (point != std::string_view::npos) {
    text += '.';
    text += split.fraction;
  }
  if (text.size() > picture.size()) return overflowForm(form);
  text.insert(0, picture.size() - text.size(), ' ');
  return text;
}

}  // namespace rocof
