#include "trips/trip_value_text.h"

#include <cstddef>

#include "numbers/number_text.h"

namespace rocof {
namespace {

// The double nearest to 0.005.
constexpr double HalfHundredth = 0.005;

constexpr std::size_t Decimals = 2;

}  // namespace

Text makeTripValueText(Real value, bool shift) {
  Wide x = value;
  if (shift) x = value > 0 ? x + HalfHundredth : x - HalfHundredth;

  Text text = makeFixedPointText(toDecimalForm(x));
  const std::size_t point = text.find('.');
  if (point == Text::npos) return text + ".00";
  if (point == 1) {
    if (text[0] == ' ') {
      text[0] = '0';
    } else {
      text.insert(1, 1, '0');
    }
  }
  const std::size_t end = text.find('.') + 1 + Decimals;
  if (text.size() > end) text.resize(end);
  text.append(end - text.size(), '0');
  return text;
}

}  // namespace rocof
