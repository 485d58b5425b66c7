#include "link/receive_queue.h"

#include <utility>

#include "common/run_time_error.h"

namespace rocof {

void ReceiveQueue::clear() {
  std::lock_guard lock(mutex_);
  count_.store(0, std::memory_order_release);
  readIndex_ = 0;
  beforeLoss_ = 0;
  received_ = 0;
  pendingLinkError_.store(0, std::memory_order_release);
}

void ReceiveQueue::receive(std::uint8_t character, bool lineError) {
  bool notify = false;
  {
    std::lock_guard lock(mutex_);
    if (lineError) pendingLinkError_.store(ErrorCode::DeviceIoError, std::memory_order_release);
    ++received_;
    const int waiting = count_.load(std::memory_order_relaxed);
    if (waiting == ReceiveQueueCapacity) {
      pendingLinkError_.store(ErrorCode::QueueOverflow, std::memory_order_release);
      beforeLoss_ = waiting;  // everything waiting came before this character
      return;
    }
    storage_[static_cast<std::size_t>((readIndex_ + waiting) % ReceiveQueueCapacity)] = character;
    count_.store(waiting + 1, std::memory_order_release);
    notify = wanted_ != 0 && waiting + 1 >= wanted_;
  }
  if (notify) arrived_.notify_one();
}

void ReceiveQueue::reportLineError() {
  pendingLinkError_.store(ErrorCode::DeviceIoError, std::memory_order_release);
}

int ReceiveQueue::charactersWaiting() const {
  const int waiting = count();
  return waiting == ReceiveQueueCapacity ? WaitingCountLimit : waiting;
}

QueueLook ReceiveQueue::look() const {
  std::lock_guard lock(mutex_);
  return QueueLook{count_.load(std::memory_order_relaxed), received_};
}

int ReceiveQueue::charactersBeforeLoss() const {
  std::lock_guard lock(mutex_);
  return beforeLoss_;
}

int ReceiveQueue::readIndex() const {
  std::lock_guard lock(mutex_);
  return readIndex_;
}

std::uint8_t ReceiveQueue::takeCharacter() {
  std::lock_guard lock(mutex_);
  const std::uint8_t character = storage_[static_cast<std::size_t>(readIndex_)];
  count_.fetch_sub(1, std::memory_order_acq_rel);
  readIndex_ = (readIndex_ + 1) % ReceiveQueueCapacity;
  if (beforeLoss_ > 0) --beforeLoss_;
  return character;
}

void ReceiveQueue::waitForCharacters(int wanted) {
  std::unique_lock lock(mutex_);
  wanted_ = wanted;
  arrived_.wait(lock, [&] { return woken_ || count_.load(std::memory_order_relaxed) >= wanted; });
  woken_ = false;
  wanted_ = 0;
}

void ReceiveQueue::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
    if (waker_) waker_();
  }
  arrived_.notify_all();
}

void ReceiveQueue::setWaker(std::function<void()> waker) {
  std::lock_guard lock(mutex_);
  waker_ = std::move(waker);
}

bool ReceiveQueue::takeWake() {
  std::lock_guard lock(mutex_);
  return std::exchange(woken_, false);
}

}  // namespace rocof
