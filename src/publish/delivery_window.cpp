#include "publish/delivery_window.h"

#include <utility>

namespace rocof {

void DeliveryWindow::sent(int id, OutboxEvent event) {
  sent_.push_back(Sent{id, std::move(event), false});
}

std::optional<std::uint64_t> DeliveryWindow::acknowledged(int id) {
  for (Sent& s : sent_) {
    if (s.id == id) {
      s.acknowledged = true;
      break;
    }
  }
  std::optional<std::uint64_t> cursor;
  while (!sent_.empty() && sent_.front().acknowledged) {
    cursor = sent_.front().event.seq;
    sent_.pop_front();
  }
  return cursor;
}

std::vector<OutboxEvent> DeliveryWindow::takeUnacknowledged() {
  std::vector<OutboxEvent> left;
  for (Sent& s : sent_) {
    if (!s.acknowledged) left.push_back(std::move(s.event));
  }
  sent_.clear();
  return left;
}

}  // namespace rocof
