#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/clock.h"

namespace rocof {

// A clock that gives its readings in turn and then keeps giving the last one.
class ScriptedClock final : public Clock {
 public:
  explicit ScriptedClock(std::vector<LocalTime> readings) : readings_(std::move(readings)) {}

  LocalTime now() override {
    const std::size_t index = reads_ < readings_.size() ? reads_ : readings_.size() - 1;
    ++reads_;
    return readings_[index];
  }
  std::int64_t unixMilliseconds() override { return 0; }
  bool synchronized() override { return true; }
  void waitTick() override {}

  std::size_t reads() const { return reads_; }

 private:
  std::vector<LocalTime> readings_;
  std::size_t reads_ = 0;
};

// 14:03:27 on 21 June 1994.
inline constexpr LocalTime MidsummerAfternoon{1994, 6, 21, 14, 3, 27};

}  // namespace rocof
