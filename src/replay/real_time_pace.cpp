#include "replay/real_time_pace.h"

#include <utility>

namespace rocof {

RealTimePace::SteadyClock::time_point RealTimePace::began() {
  if (!began_) began_ = SteadyClock::now();
  return *began_;
}

RealTimePace::SteadyClock::time_point RealTimePace::deadlineOf(std::int64_t captureMicros) {
  return began() + std::chrono::microseconds(
                       static_cast<std::int64_t>(static_cast<double>(captureMicros) / speed_));
}

bool RealTimePace::due(std::int64_t captureMicros) {
  std::lock_guard lock(mutex_);
  return SteadyClock::now() >= deadlineOf(captureMicros);
}

bool RealTimePace::waitUntil(std::int64_t captureMicros) {
  std::unique_lock lock(mutex_);
  const SteadyClock::time_point deadline = deadlineOf(captureMicros);
  woken_.wait_until(lock, deadline, [&] { return wake_; });
  wake_ = false;
  return SteadyClock::now() >= deadline;
}

void RealTimePace::wake() {
  {
    std::lock_guard lock(mutex_);
    wake_ = true;
  }
  woken_.notify_all();
}

std::int64_t RealTimePace::now() {
  std::lock_guard lock(mutex_);
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - began()).count();
  return static_cast<std::int64_t>(static_cast<double>(elapsed) * speed_);
}

}  // namespace rocof
