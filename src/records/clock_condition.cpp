#include "records/clock_condition.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace rocof {

char timeQualityCode(const ClockState& state) {
  if (!state.synchronised || state.maxErrorMicros < 0) return 'F';
  // Code 4 bounds the error by 1 microsecond, each next code by ten times
  // as much, up to B for 10 seconds.
  constexpr char Codes[] = "456789AB";
  std::int64_t bound = 1;
  for (const char code : std::string_view(Codes, sizeof(Codes) - 1)) {
    if (state.maxErrorMicros <= bound) return code;
    bound *= 10;
  }
  return 'F';
}

Text localCodeText(int minutes) {
  if (minutes == 0) return "0";
  const char sign = minutes < 0 ? '-' : '+';
  const int magnitude = std::abs(minutes) % (24 * 60);
  char buffer[16];
  if (magnitude % 60 == 0) {
    std::snprintf(buffer, sizeof buffer, "%c%d", sign, magnitude / 60);
  } else {
    std::snprintf(buffer, sizeof buffer, "%c%dh%02d", sign, magnitude / 60, magnitude % 60);
  }
  return buffer;
}

}  // namespace rocof
