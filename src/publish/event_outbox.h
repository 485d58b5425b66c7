#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "publish/outbox_event.h"

namespace rocof {

// The journal's events.csv as a publisher's outbox, and the publisher's
// cursor beside it, as a `PublishSession` reads and moves them: only from
// the publisher's thread.
class EventOutbox {
 public:
  virtual ~EventOutbox() = default;
  // The next row after the cursor, when one is there by now.
  [[nodiscard]] virtual std::optional<OutboxEvent> next() = 0;
  // Rows that could not be read since the last call.
  [[nodiscard]] virtual std::uint64_t takeUnreadable() = 0;
  // The newest seq read so far.
  [[nodiscard]] virtual std::uint64_t newestSeq() const = 0;
  // The rows after this seq are to be read again.
  virtual void rewindTo(std::uint64_t seq) = 0;
  // Keeps the cursor durably at `seq`. Empty on success, otherwise why not.
  [[nodiscard]] virtual std::string storeCursor(std::uint64_t seq) = 0;
};

}  // namespace rocof
