#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "link/cycle_point.h"

namespace rocof {

// The 256-character ring between the background receiver and the viewer's
// own thread. The receiver is the only writer of characters and the only one
// that raises the count; taking a character is one indivisible step.
// Threads: one receiving thread and one taking thread; wake() from any thread.
class ReceiveQueue {
 public:
  static constexpr int ReceiveQueueCapacity = 256;
  static constexpr int WaitingCountLimit = 255;

  // Count 0, read index 0, no pending error, nothing received.
  void clear();

  // The receiver's rules for one arrived character: a line error marks
  // DeviceIoError and the character is still stored; a full queue marks
  // QueueOverflow and drops it.
  void receive(std::uint8_t character, bool lineError);
  // A line error that the driver reports without a character (an overrun).
  void reportLineError();

  // The count, reported as 255 when it is 256. Never waits.
  [[nodiscard]] int charactersWaiting() const;
  // How many of the waiting characters, the oldest ones, came before the
  // last characters that were dropped because the queue was full; 0 when
  // nothing waiting came before a loss.
  [[nodiscard]] int charactersBeforeLoss() const;
  [[nodiscard]] int count() const { return count_.load(std::memory_order_acquire); }
  // The count and the characters received so far, taken together.
  QueueLook look() const;
  [[nodiscard]] int readIndex() const;
  [[nodiscard]] int pendingLinkError() const {
    return pendingLinkError_.load(std::memory_order_acquire);
  }

  // Exchanges the pending error for 0 in one step and returns what it was.
  int takePendingError() { return pendingLinkError_.exchange(0, std::memory_order_acq_rel); }
  // Takes the oldest character; the queue must not be empty.
  std::uint8_t takeCharacter();

  // Blocks until at least `wanted` characters are waiting or wake() is
  // called; returns at once when they are already there.
  void waitForCharacters(int wanted);
  // Ends a wait in progress (or the next one) early.
  void wake();

  // For a device that waits for characters in a way of its own (see
  // SerialDevice::awaitCharacters): every wake() also calls `waker`, so that
  // the device can end its wait, and takeWake() tells whether a wake came
  // since it was last asked. An empty function removes the waker.
  void setWaker(std::function<void()> waker);
  [[nodiscard]] bool takeWake();

 private:
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::array<std::uint8_t, ReceiveQueueCapacity> storage_{};
  std::atomic<int> count_{0};
  int readIndex_ = 0;
  int beforeLoss_ = 0;
  std::uint64_t received_ = 0;  // every character receive() was given since clear()
  std::atomic<int> pendingLinkError_{0};
  int wanted_ = 0;  // what a waiter waits for; 0 while nobody waits
  bool woken_ = false;
  std::function<void()> waker_;
};

}  // namespace rocof
