#pragma once

#include <cstdint>

#include "common/clock.h"

namespace rocof {

// The local time and date of an instant, in seconds since 1970.
LocalTime localTimeOf(std::int64_t unixSeconds);

// The computer's clock: local time from the C library, ticks by sleeping.
class SystemClock final : public Clock {
 public:
  LocalTime now() override;
  void waitTick() override;
};

}  // namespace rocof
