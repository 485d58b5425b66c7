#pragma once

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

// The system clock: the local time for trip stamps and the 18.2 Hz tick that
// paces the handshake wait when a port is opened.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime now() = 0;
  // Waits until the next tick of the 18.2-ticks-a-second clock.
  virtual void waitTick() = 0;
};

}  // namespace rocof
