#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace rocof {

// Hands items to a sender on a thread of its own, oldest first, so that the
// thread that posts them never waits for the sender: a sender held up by the
// system (a pipe nobody reads, a socket whose reader is slow) holds up only
// this thread. At most `capacity` items wait; one posted to a full queue is
// dropped and counted.
template <typename Item>
// Threads: post() from any thread, under the queue's lock for a moment;
// finish() from the thread that made it.
class SendQueue {
 public:
  using Send = std::function<void(const Item&)>;

  SendQueue(Send send, std::size_t capacity) : send_(std::move(send)), capacity_(capacity) {
    thread_ = std::thread([this] { sendLoop(); });
  }
  // Waits for the item being sent, if any; what still waits is not sent. A
  // sender that never returns keeps this from returning: after finish() has
  // said so, end the process without destroying the queue.
  ~SendQueue() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_one();
    if (thread_.joinable()) thread_.join();
  }
  SendQueue(const SendQueue&) = delete;
  SendQueue& operator=(const SendQueue&) = delete;

  // Never waits for the sender. False when the item was dropped.
  bool post(Item item) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_ || waiting_.size() >= capacity_) {
        ++dropped_;
        return false;
      }
      waiting_.push_back(std::move(item));
    }
    work_.notify_one();
    return true;
  }

  // Waits up to `longest` until everything posted so far is sent, then
  // stops the thread. False when the sender did not finish in time: the
  // thread is then still held up in it.
  [[nodiscard]] bool finish(std::chrono::milliseconds longest) {
    std::unique_lock lock(mutex_);
    if (!idle_.wait_for(lock, longest, [this] { return waiting_.empty() && !sending_; })) {
      return false;
    }
    stopping_ = true;
    lock.unlock();
    work_.notify_one();
    thread_.join();
    return true;
  }

  [[nodiscard]] std::uint64_t dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
  }

 private:
  void sendLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      Item item = std::move(waiting_.front());
      waiting_.pop_front();
      sending_ = true;
      lock.unlock();
      send_(item);
      lock.lock();
      sending_ = false;
      if (waiting_.empty()) idle_.notify_all();
    }
  }

  Send send_;
  std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable idle_;
  std::deque<Item> waiting_;
  bool sending_ = false;
  bool stopping_ = false;
  std::uint64_t dropped_ = 0;
  std::thread thread_;
};

}  // namespace rocof
