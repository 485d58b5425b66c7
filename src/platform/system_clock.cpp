#include "platform/system_clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace rocof {

LocalTime SystemClock::now() {
  return localTimeOf(std::time(nullptr));
}

LocalTime localTimeOf(std::int64_t unixSeconds) {
  const auto seconds = static_cast<std::time_t>(unixSeconds);
  std::tm parts{};
  localtime_r(&seconds, &parts);
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                   parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

void SystemClock::waitTick() {
  // 18.2 ticks a second: one tick lasts about 54.9 ms.
  std::this_thread::sleep_for(std::chrono::microseconds(54945));
}

}  // namespace rocof
