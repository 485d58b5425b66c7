#pragma once

#include <cstdint>

namespace rocof {

// The computer's local time of day and calendar date.
struct LocalTime {
  int year;    // e.g. 2026
  int month;   // 1 to 12
  int day;     // 1 to 31
  int hour;    // 0 to 23
  int minute;  // 0 to 59
  int second;  // 0 to 59
};

// The system clock: the local time for trip stamps, the same clock as an
// instant for records, and the 18.2 Hz tick that paces the handshake wait
// when a port is opened.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime now() = 0;
  // The same clock as an instant: milliseconds since 1970-01-01 00:00:00 UTC.
  [[nodiscard]] virtual std::int64_t unixMilliseconds() = 0;
  // ... in microseconds, for a clock that has them.
  [[nodiscard]] virtual std::int64_t unixMicroseconds() { return unixMilliseconds() * 1000; }
  // Whether the clock is kept in step with a time source now; a stamp of a
  // clock left to itself may be off by any amount.
  [[nodiscard]] virtual bool synchronized() = 0;
  // Waits until the next tick of the 18.2-ticks-a-second clock.
  virtual void waitTick() = 0;
};

}  // namespace rocof
