#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "common/clock.h"

namespace rocof::testing {

// A clock that stands still unless the test moves it; ticks are counted.
// Every field is atomic: a journal's or a record store's writer thread reads
// the clock while the test moves it from its own.
class FixedClock final : public Clock {
 public:
  // The time of day, set and read whole under a lock of its own.
  class GuardedTime {
   public:
    explicit GuardedTime(LocalTime time) : time_(time) {}
    GuardedTime& operator=(const LocalTime& value) {
      const std::lock_guard lock(mutex_);
      time_ = value;
      return *this;
    }
    LocalTime load() const {
      const std::lock_guard lock(mutex_);
      return time_;
    }

   private:
    mutable std::mutex mutex_;
    LocalTime time_;
  };

  GuardedTime time{LocalTime{1994, 6, 21, 14, 3, 27}};
  std::atomic<std::int64_t> unixMs{772207407000};  // 1994-06-21T14:03:27.000Z
  std::atomic<bool> inStep{true};
  std::atomic<int> ticks{0};
  std::atomic<int> reads{0};

  LocalTime now() override {
    ++reads;
    return time.load();
  }
  std::int64_t unixMilliseconds() override { return unixMs.load(); }
  bool synchronized() override { return inStep.load(); }
  void waitTick() override { ++ticks; }
};

}  // namespace rocof::testing
