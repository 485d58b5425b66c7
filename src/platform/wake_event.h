#pragma once

#include <chrono>

namespace rocof {

// An eventfd that wakes one thread's wait from any other thread: the
// publisher's thread waits on it, alone or beside the broker's socket.
// Threads: signal() from any thread; fd(), take() and wait() on the one
// thread that waits.
class WakeEvent {
 public:
  WakeEvent();
  ~WakeEvent();
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;

  // From any thread: the next wait (or the one now) ends at once.
  void signal();
  // The descriptor to poll for reading.
  [[nodiscard]] int fd() const { return fd_; }
  // After a poll found it readable: the wake is taken.
  void take();
  // Waits up to `longest` for a wake, and takes it.
  void wait(std::chrono::milliseconds longest);

 private:
  int fd_;
};

}  // namespace rocof
