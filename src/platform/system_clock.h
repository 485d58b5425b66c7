#pragma once

#include <cstdint>

#include "common/clock.h"

namespace rocof {

// The local time and date of an instant, in seconds since 1970.
LocalTime localTimeOf(std::int64_t unixSeconds);

// The computer's clock: local time from the C library, the instant from the
// real-time clock, its synchronisation from the kernel's clock state, ticks
// by sleeping. Safe to read from any thread.
class SystemClock final : public Clock {
 public:
  LocalTime now() override;
  [[nodiscard]] std::int64_t unixMilliseconds() override;
  [[nodiscard]] std::int64_t unixMicroseconds() override;
  [[nodiscard]] bool synchronized() override;
  void waitTick() override;
};

}  // namespace rocof
