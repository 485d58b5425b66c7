#pragma once

#include <chrono>

namespace rocof::sim {

// The time a paced stream is measured by, and its sleeps; tests put a clock
// of their own in its place.
class PacingClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~PacingClock() = default;
  virtual TimePoint now() = 0;
  virtual void sleepUntil(TimePoint moment) = 0;
};

// The monotonic clock of the machine.
class SteadyPacingClock final : public PacingClock {
 public:
  TimePoint now() override;
  void sleepUntil(TimePoint moment) override;
};

}  // namespace rocof::sim
