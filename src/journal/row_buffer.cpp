#include "journal/row_buffer.h"

namespace rocof {

void DroppedRows::add(std::int64_t unixMs) {
  if (count == 0 || unixMs < firstMs) firstMs = unixMs;
  if (count == 0 || unixMs > lastMs) lastMs = unixMs;
  ++count;
}

void RowBuffer::makeRoom() {
  if (!values_.empty()) {
    gap_.values.add(values_.front().unixMs);
    ++dropped_.values;
    values_.pop_front();
  } else {
    gap_.events.add(events_.front().unixMs);
    ++dropped_.events;
    events_.pop_front();
  }
}

void RowBuffer::addEvent(EventRow row) {
  if (size() >= capacity_) makeRoom();
  events_.push_back(std::move(row));
}

void RowBuffer::addValue(const ValueRow& row) {
  if (size() >= capacity_) {
    if (values_.empty()) {
      // Full of events: the value row that comes is the one to go.
      gap_.values.add(row.unixMs);
      ++dropped_.values;
      return;
    }
    makeRoom();
  }
  values_.push_back(row);
}

}  // namespace rocof
