#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/text.h"
#include "platform/send_queue.h"
#include "service/event_output.h"

namespace rocof {

// Whether standard error is the system journal's stream: JOURNAL_STREAM, as
// systemd sets it for a service, names its device and inode.
[[nodiscard]] bool standardErrorIsJournal();

// Sends the fields of one structured entry to the system journal
// (sd_journal_sendv); false when the journal did not take it.
[[nodiscard]] bool sendToSystemJournal(const std::vector<Text>& fields);

// Each notice as one structured entry in the system journal (journalFields).
// A thread of its own sends them, through a bounded queue, so that a
// journal that is slow to read its socket never holds up the program's
// thread; an entry that finds the queue full is dropped.
class SystemJournalOutput final : public EventOutput {
 public:
  static constexpr std::size_t DefaultCapacity = 1024;
  using Send = std::function<bool(const std::vector<Text>&)>;

  // `identifier` is the entries' SYSLOG_IDENTIFIER.
  explicit SystemJournalOutput(Text identifier, Send send = sendToSystemJournal,
                               std::size_t capacity = DefaultCapacity);

  void post(const EventNotice& notice) override;
  // Waits up to `longest` for the entries posted so far; false when the
  // journal did not take them in time (see SendQueue::finish).
  [[nodiscard]] bool finish(std::chrono::milliseconds longest) { return queue_.finish(longest); }
  [[nodiscard]] std::uint64_t dropped() const { return queue_.dropped(); }

 private:
  Text identifier_;
  SendQueue<std::vector<Text>> queue_;
};

}  // namespace rocof
