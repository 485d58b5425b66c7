#include "publish/event_queue.h"

namespace rocof {

void EventQueue::push(OutboxEvent event) {
  events_.push_back(std::move(event));
  trim();
}

void EventQueue::pushFront(std::vector<OutboxEvent> events) {
  for (auto it = events.rbegin(); it != events.rend(); ++it) events_.push_front(std::move(*it));
  trim();
}

std::optional<OutboxEvent> EventQueue::pop() {
  if (events_.empty()) return std::nullopt;
  OutboxEvent event = std::move(events_.front());
  events_.pop_front();
  return event;
}

void EventQueue::trim() {
  while (events_.size() > capacity_) {
    events_.pop_front();
    ++lost_;
  }
}

}  // namespace rocof
