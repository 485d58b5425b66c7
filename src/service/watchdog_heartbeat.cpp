#include "service/watchdog_heartbeat.h"

namespace rocof {

void WatchdogHeartbeat::start(std::function<void()> wake) {
  wake_ = std::move(wake);
  stopping_ = false;
  timer_ = std::thread([this] { timerLoop(); });
}

void WatchdogHeartbeat::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
  if (timer_.joinable()) timer_.join();
}

void WatchdogHeartbeat::timerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stopped_.wait_for(lock, every_, [this] { return stopping_; })) return;
    due_.store(true, std::memory_order_release);
    if (wake_) wake_();
  }
}

}  // namespace rocof
