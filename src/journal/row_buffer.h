#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "journal/journal_rows.h"

namespace rocof {

struct RowCounts {
  std::uint64_t events = 0;
  std::uint64_t values = 0;
  [[nodiscard]] std::uint64_t total() const { return events + values; }
};

// Rows of one kind that were dropped: how many, and the times of the first
// and the last of them.
struct DroppedRows {
  std::uint64_t count = 0;
  std::int64_t firstMs = 0;
  std::int64_t lastMs = 0;
  void add(std::int64_t unixMs);
};

struct Gap {
  DroppedRows events;
  DroppedRows values;
  [[nodiscard]] bool empty() const { return events.count == 0 && values.count == 0; }
};

// The rows that wait to be written, at most `capacity` of both kinds
// together. When a row comes and the buffer is full, the oldest value row
// goes (the one that comes, when it is the only value row); only a buffer
// that holds events alone drops its oldest event. So the newest rows are
// kept, and events before values. What is dropped is counted, per kind with
// its times, until the gap is taken.
class RowBuffer {
 public:
  explicit RowBuffer(std::size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

  void addEvent(EventRow row);
  void addValue(const ValueRow& row);

  std::deque<EventRow>& events() { return events_; }
  std::deque<ValueRow>& values() { return values_; }
  const std::deque<EventRow>& events() const { return events_; }
  const std::deque<ValueRow>& values() const { return values_; }
  [[nodiscard]] std::size_t size() const { return events_.size() + values_.size(); }
  [[nodiscard]] std::size_t capacity() const { return capacity_; }

  // The rows dropped since the gap was last taken.
  const Gap& gap() const { return gap_; }
  void clearGap() { gap_ = Gap{}; }
  // Every row dropped since the buffer was made.
  const RowCounts& droppedInAll() const { return dropped_; }

 private:
  void makeRoom();

  std::size_t capacity_;
  std::deque<EventRow> events_;
  std::deque<ValueRow> values_;
  Gap gap_;
  RowCounts dropped_;
};

}  // namespace rocof
