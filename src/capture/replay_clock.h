#pragma once

#include <cstdint>
#include <functional>

#include "common/clock.h"

namespace rocof {

// The viewer's clock during a replay: the capture's own time, so that trip
// stamps are the times and dates of the capture. `captureUnixMicros` tells
// the instant the replay has reached; `localTime` turns seconds since 1970
// into the local time and date; ticks come from `ticks`. `synchronized`
// tells whether the clock that made the capture was kept in step.
class ReplayClock final : public Clock {
 public:
  using LocalTimeOf = LocalTime (*)(std::int64_t unixSeconds);

  ReplayClock(std::function<std::int64_t()> captureUnixMicros, LocalTimeOf localTime, Clock& ticks,
              bool synchronized = false)
      : captureUnixMicros_(std::move(captureUnixMicros)),
        localTime_(localTime),
        ticks_(ticks),
        synchronized_(synchronized) {}

  LocalTime now() override {
    const std::int64_t micros = captureUnixMicros_();
    return localTime_(micros >= 0 ? micros / 1000000 : (micros - 999999) / 1000000);
  }
  [[nodiscard]] std::int64_t unixMilliseconds() override {
    const std::int64_t micros = captureUnixMicros_();
    return micros >= 0 ? micros / 1000 : (micros - 999) / 1000;
  }
  [[nodiscard]] bool synchronized() override { return synchronized_; }
  void waitTick() override { ticks_.waitTick(); }

  [[nodiscard]] std::int64_t unixMicros() const { return captureUnixMicros_(); }

 private:
  std::function<std::int64_t()> captureUnixMicros_;
  LocalTimeOf localTime_;
  Clock& ticks_;
  bool synchronized_;
};

}  // namespace rocof
