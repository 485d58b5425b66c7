#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "service/heartbeat.h"
#include "service/service_notifier.h"

namespace rocof {

// The service manager's watchdog, fed by the program's own thread. A timer
// thread marks a ping due every `every` (half the manager's interval) and
// wakes the program's wait, so that a silent line is no hang; the program's
// thread sends WATCHDOG=1 at its next beat. A program thread that is stuck
// or stopped beats no more, and no ping goes: the manager then restarts it.
// Threads: the timer thread only sets the due flag and calls `wake`; beat() is
// for the program's thread.
class WatchdogHeartbeat final : public Heartbeat {
 public:
  WatchdogHeartbeat(ServiceNotifier& notifier, std::chrono::microseconds every)
      : notifier_(notifier), every_(every) {}
  ~WatchdogHeartbeat() override { stop(); }
  WatchdogHeartbeat(const WatchdogHeartbeat&) = delete;
  WatchdogHeartbeat& operator=(const WatchdogHeartbeat&) = delete;

  // Starts the timer; `wake` ends the program's wait (Program::wake). Stop
  // it before the program goes away.
  void start(std::function<void()> wake);
  void stop();

  // On the program's thread: pings when one is due.
  void beat() override {
    if (due_.exchange(false, std::memory_order_acq_rel)) notifier_.notify("WATCHDOG=1");
  }

 private:
  void timerLoop();

  ServiceNotifier& notifier_;
  std::chrono::microseconds every_;
  std::function<void()> wake_;
  std::atomic<bool> due_{false};
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::thread timer_;
};

}  // namespace rocof
