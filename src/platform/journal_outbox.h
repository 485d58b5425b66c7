#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "publish/event_outbox.h"
#include "publish/events_csv_reader.h"
#include "publish/outbox_event.h"
#include "publish/sent_cursor.h"

namespace rocof {

// The journal's events.csv read as the outbox of a publisher: its rows in
// order, followed by name (a file that logrotate renamed or deleted is read
// to its end, then the new one from its start), whole rows only. Beside it,
// the durable cursor: the seq up to which the broker took every row, in a
// file of the publisher's own, so that two publishers on one journal keep a
// cursor each.
// Threads: one at a time: the one that starts the publisher loads the
// cursor, then only the publisher's thread uses it.
class JournalOutbox final : public EventOutbox {
 public:
  // `cursorFileName` names the cursor's file in `folder`.
  explicit JournalOutbox(std::string folder, std::string_view cursorFileName = SentCursorFileName);
  ~JournalOutbox() override;
  JournalOutbox(const JournalOutbox&) = delete;
  JournalOutbox& operator=(const JournalOutbox&) = delete;

  // Reads the cursor file; a missing one is seq 0. Empty on success,
  // otherwise why it cannot be read (the cursor is then 0: rows are sent
  // again rather than lost).
  [[nodiscard]] std::string loadCursor();
  [[nodiscard]] std::uint64_t cursor() const { return cursor_; }
  // Writes the cursor atomically (a new file synced, renamed over the old
  // one, the folder synced). Empty on success.
  [[nodiscard]] std::string storeCursor(std::uint64_t seq) override;
  // The rows after this seq are to be sent again (the cursor named rows of
  // an older journal).
  void rewindTo(std::uint64_t seq) override;

  // The next row after the cursor, when one is there by now.
  [[nodiscard]] std::optional<OutboxEvent> next() override;
  // The newest seq read so far.
  [[nodiscard]] std::uint64_t newestSeq() const override { return newestSeq_; }
  // Rows that could not be read since the last call.
  [[nodiscard]] std::uint64_t takeUnreadable() override { return reader_.takeUnreadable(); }

 private:
  bool openFile();
  // Whether the file at the name is another than the one open.
  bool replaced() const;

  std::string folder_;
  std::string path_;
  std::string cursorPath_;
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::uint64_t offset_ = 0;
  EventsCsvReader reader_;
  std::uint64_t cursor_ = 0;
  std::uint64_t skipUpTo_ = 0;
  std::uint64_t newestSeq_ = 0;
};

}  // namespace rocof
