#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "publish/outbox_event.h"

namespace rocof {

// The events sent to the broker and not yet acknowledged, in the order
// sent (the order of their seq). The broker may acknowledge them in any
// order; the cursor moves only over a run of acknowledged events from the
// oldest, so that every event up to it was taken.
class DeliveryWindow {
 public:
  explicit DeliveryWindow(std::size_t capacity) : capacity_(capacity) {}

  bool full() const { return sent_.size() >= capacity_; }
  std::size_t size() const { return sent_.size(); }

  // An event was handed to the client as message `id`.
  void sent(int id, OutboxEvent event);
  // The broker acknowledged message `id`: the seq of the newest event that
  // the cursor may now name, when it moved.
  std::optional<std::uint64_t> acknowledged(int id);
  // The connection ended: the events not acknowledged, oldest first, to be
  // sent again on the next one.
  std::vector<OutboxEvent> takeUnacknowledged();

 private:
  struct Sent {
    int id;
    OutboxEvent event;
    bool acknowledged;
  };
  std::size_t capacity_;
  std::deque<Sent> sent_;
};

}  // namespace rocof
