#include "sim/pacing_clock.h"

#include <thread>

namespace rocof::sim {

PacingClock::TimePoint SteadyPacingClock::now() {
  return std::chrono::steady_clock::now();
}

void SteadyPacingClock::sleepUntil(TimePoint moment) {
  std::this_thread::sleep_until(moment);
}

}  // namespace rocof::sim
