#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "capture/replay_pace.h"

namespace rocof {

// The capture's pace on the computer's steady clock, `speed` times faster
// than recorded: the capture's time starts at 0 when it is first asked for.
class RealTimePace final : public ReplayPace {
 public:
  explicit RealTimePace(double speed) : speed_(speed) {}

  [[nodiscard]] bool due(std::int64_t captureMicros) override;
  bool waitUntil(std::int64_t captureMicros) override;
  void wake() override;
  [[nodiscard]] std::int64_t now() override;

 private:
  using SteadyClock = std::chrono::steady_clock;
  // Needs the lock.
  SteadyClock::time_point began();
  SteadyClock::time_point deadlineOf(std::int64_t captureMicros);

  double speed_;
  std::mutex mutex_;
  std::condition_variable woken_;
  std::optional<SteadyClock::time_point> began_;
  bool wake_ = false;
};

}  // namespace rocof
