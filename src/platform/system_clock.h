#pragma once

#include "common/clock.h"

namespace rocof {

// The computer's clock: local time from the C library, ticks by sleeping.
class SystemClock final : public Clock {
 public:
  LocalTime now() override;
  void waitTick() override;
};

}  // namespace rocof
