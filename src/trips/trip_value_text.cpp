#include "trips/trip_value_text.h"

#include <cstdio>

namespace rocof {

// Provisional: two decimals through the C library, cut after the second.
Text makeTripValueText(Real value, bool shift) {
  Wide x = value;
  if (shift) x = value > 0 ? x + 0.005 : x - 0.005;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.20Lf", x);
  Text text = buffer;
  text = text.substr(0, text.find('.') + 3);
  if (text.size() > 1 && text[0] == '0') return text;
  if (text[0] == '-') return text;
  return " " + text;
}

}  // namespace rocof
