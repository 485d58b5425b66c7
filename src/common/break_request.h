#pragma once

#include <atomic>

namespace rocof {

// The break key's flag: set asynchronously, consumed by the console at its
// next text item. A second press while one is pending, a press left waiting
// too long, or a request to end (terminate, hang-up), asks for the end at
// once.
// Threads: every member may be called from any thread, and from a signal
// handler: lock-free atomics only.
class BreakRequest {
 public:
  // Async-signal-safe: lock-free atomics only.
  void press() {
    if (requested_.exchange(true, std::memory_order_acq_rel)) {
      endNow_.store(true, std::memory_order_release);
    }
  }
  void requestEnd() {
    endAsked_.store(true, std::memory_order_release);
    requested_.store(true, std::memory_order_release);
    endNow_.store(true, std::memory_order_release);
  }
  // A press that still waits (no text item has taken it) becomes a request
  // to end at once.
  void endIfPending() {
    if (requested_.load(std::memory_order_acquire)) endNow_.store(true, std::memory_order_release);
  }
  // Clears the request and tells whether there was one.
  [[nodiscard]] bool take() { return requested_.exchange(false, std::memory_order_acq_rel); }
  [[nodiscard]] bool pending() const { return requested_.load(std::memory_order_acquire); }
  [[nodiscard]] bool endNowRequested() const { return endNow_.load(std::memory_order_acquire); }
  // Whether the end was asked for (terminate, hang-up), not only the key pressed.
  [[nodiscard]] bool endAsked() const { return endAsked_.load(std::memory_order_acquire); }

 private:
  static_assert(std::atomic<bool>::is_always_lock_free);
  std::atomic<bool> requested_{false};
  std::atomic<bool> endNow_{false};
  std::atomic<bool> endAsked_{false};
};

}  // namespace rocof
