#pragma once

#include "common/clock.h"

namespace rocof::testing {

// A clock that stands still unless the test moves it; ticks are counted.
class FixedClock final : public Clock {
 public:
  LocalTime time{1994, 6, 21, 14, 3, 27};
  int ticks = 0;
  int reads = 0;

  LocalTime now() override {
    ++reads;
    return time;
  }
  void waitTick() override { ++ticks; }
};

}  // namespace rocof::testing
