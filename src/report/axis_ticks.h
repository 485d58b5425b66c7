#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rocof {

// A value axis with round steps (1, 2 or 5 times a power of ten) that covers
// the values, and the labels of its ticks with as many decimals as the step
// needs: 49.5, 49.75, 50 ... with a step of 0.25 gives "49.50", "49.75".
struct ValueAxis {
  double least = 0;
  double greatest = 1;
  double step = 1;
  std::vector<double> ticks;
  std::vector<std::string> labels;
};

// At most `most` steps between `least` and `greatest` (at least 2); a
// single value gets an axis around it.
ValueAxis valueAxis(double least, double greatest, int most);

// A time axis: ticks at round UTC times (a second to weeks apart), each
// labelled with its time of day, and with its date where the date changes.
struct TimeTick {
  std::int64_t unixMs = 0;
  std::string time;  // "18:12", or "18:12:30" for ticks less than a minute apart
  std::string date;  // "2026-12-22" at the first tick and wherever the date changes
};

std::vector<TimeTick> timeTicks(std::int64_t fromMs, std::int64_t toMs, int most);

}  // namespace rocof
