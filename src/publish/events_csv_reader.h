#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "publish/outbox_event.h"

namespace rocof {

// Reads the journal's events.csv as it grows: bytes go in as they are read,
// whole event rows come out. The first line is the header; columns are found
// by their names, so columns added at the end of a row are passed over. A
// row that is not yet ended waits for the rest of it.
class EventsCsvReader {
 public:
  void add(std::string_view bytes);
  // The next whole row, in the file's order.
  std::optional<OutboxEvent> next();
  // A new file begins (the old one was renamed or deleted): its header comes
  // first. A row the old file left unended is counted as unreadable.
  void restart();
  // Rows that could not be read since the last call (not a row of the
  // header's columns, or a seq or time that is no number).
  std::uint64_t takeUnreadable() { return std::exchange(unreadable_, 0); }
  // Whether the header has been read, and whether it names the columns an
  // event needs.
  bool headerRead() const { return headerRead_; }
  // Bytes taken in but not yet given out as rows.
  std::size_t pendingBytes() const { return pending_.size(); }

 private:
  void takeLine(std::string_view line);
  void takeHeader(const std::vector<std::string>& fields);

  std::string pending_;
  std::deque<OutboxEvent> rows_;
  bool headerRead_ = false;
  bool headerUsable_ = false;
  std::uint64_t unreadable_ = 0;
  // The columns' places: unix_ms, seq, event, value, frequency_hz, message, clock.
  std::vector<std::size_t> columns_;
  std::optional<std::size_t> recordColumn_;  // a column a journal may lack
};

// The fields of one CSV line (RFC 4180: quoted fields, doubled quotes);
// nothing when a quote is not closed or text follows a closing one.
std::optional<std::vector<std::string>> csvFields(std::string_view line);

}  // namespace rocof
