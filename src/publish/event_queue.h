#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "publish/outbox_event.h"

namespace rocof {

// The events of a run without a journal, waiting in memory for the broker.
// It holds at most `capacity`; a new event in a full queue pushes out the
// oldest, and the count of those lost goes with the next event taken.
class EventQueue {
 public:
  explicit EventQueue(std::size_t capacity) : capacity_(capacity) {}

  void push(OutboxEvent event);
  // Events to send again first (the oldest first), ahead of every waiting
  // one; they too are bounded, the oldest going first.
  void pushFront(std::vector<OutboxEvent> events);
  std::optional<OutboxEvent> pop();
  // How many were pushed out since the last call.
  std::uint64_t takeLost() { return std::exchange(lost_, 0); }
  std::size_t size() const { return events_.size(); }

 private:
  void trim();

  std::size_t capacity_;
  std::deque<OutboxEvent> events_;
  std::uint64_t lost_ = 0;
};

}  // namespace rocof
