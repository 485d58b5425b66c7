#pragma once

#include <cstdint>

#include "common/clock.h"

namespace rocof::testing {

// A clock that stands still unless the test moves it; ticks are counted.
class FixedClock final : public Clock {
 public:
  LocalTime time{1994, 6, 21, 14, 3, 27};
  std::int64_t unixMs = 772207407000;  // 1994-06-21T14:03:27.000Z
  bool inStep = true;
  int ticks = 0;
  int reads = 0;

  LocalTime now() override {
    ++reads;
    return time;
  }
  std::int64_t unixMilliseconds() override { return unixMs; }
  bool synchronized() override { return inStep; }
  void waitTick() override { ++ticks; }
};

}  // namespace rocof::testing
