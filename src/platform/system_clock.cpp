#include "platform/system_clock.h"

#include <sys/timex.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace rocof {

LocalTime SystemClock::now() {
  // The clock of the stamps, not time()'s coarser one that may lag them by
  // a few milliseconds: a trip's message names the second of its stamp.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return localTimeOf(now.tv_sec);
}

LocalTime localTimeOf(std::int64_t unixSeconds) {
  const auto seconds = static_cast<std::time_t>(unixSeconds);
  std::tm parts{};
  localtime_r(&seconds, &parts);
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                   parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

std::int64_t SystemClock::unixMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::int64_t SystemClock::unixMicroseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

bool SystemClock::synchronized() {
  // Reading the state (no mode bits set) needs no privilege. The kernel sets
  // STA_UNSYNC until a time daemon (ntpd, chrony, systemd-timesyncd) steers
  // the clock, and again when it stops doing so.
  timex state{};
  return ::adjtimex(&state) != -1 && (state.status & STA_UNSYNC) == 0;
}

void SystemClock::waitTick() {
  // 18.2 ticks a second: one tick lasts about 54.9 ms.
  std::this_thread::sleep_for(std::chrono::microseconds(54945));
}

}  // namespace rocof
