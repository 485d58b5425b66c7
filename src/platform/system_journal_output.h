#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/text.h"
#include "platform/send_queue.h"
#include "platform/standard_error_output.h"
#include "service/event_notice.h"
#include "service/event_output.h"

namespace rocof {

// Whether standard error is the system journal's stream: JOURNAL_STREAM, as
// systemd sets it for a service, names its device and inode.
[[nodiscard]] bool standardErrorIsJournal();

// Sends the fields of one structured entry to the system journal
// (sd_journal_sendv); false when the journal did not take it, also when no
// journald has made its socket.
[[nodiscard]] bool sendToSystemJournal(const std::vector<Text>& fields);

// Each notice as one structured entry in the system journal (journalFields).
// A thread of its own sends them, through a bounded queue, so that a
// journal that is slow to read its socket never holds up the program's
// thread; an entry that finds the queue full is dropped. An entry the
// journal refuses (no journald listening on its socket) is written by the
// same thread as the plain line StandardErrorOutput would write (eventLine),
// so that standard error, which is then the journal's stream, still holds it.
class SystemJournalOutput final : public EventOutput {
 public:
  static constexpr std::size_t DefaultCapacity = 1024;
  using Send = std::function<bool(const std::vector<Text>&)>;
  using Write = StandardErrorOutput::Write;

  // `identifier` is the entries' SYSLOG_IDENTIFIER; `fallback` writes the
  // line of an entry that `send` refused.
  explicit SystemJournalOutput(Text identifier, Send send = sendToSystemJournal,
                               Write fallback = writeStandardError,
                               std::size_t capacity = DefaultCapacity);

  void post(const EventNotice& notice) override;
  // Waits up to `longest` for the entries posted so far; false when the
  // journal did not take them in time (see SendQueue::finish).
  [[nodiscard]] bool finish(std::chrono::milliseconds longest) { return queue_.finish(longest); }
  [[nodiscard]] std::uint64_t dropped() const { return queue_.dropped(); }

 private:
  SendQueue<EventNotice> queue_;
};

}  // namespace rocof
