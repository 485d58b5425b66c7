#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "service/event_notice.h"

namespace rocof {

// The syslog priorities that the system journal's PRIORITY field takes.
enum class Priority { Error = 3, Warning = 4, Notice = 5, Info = 6 };

// How much a notice matters: a trip and a lost report are warnings, a lost
// port and a run ended by the failure report errors, the port back a
// notice, the start and an orderly end information.
Priority priorityOf(const EventNotice& notice);

// The fixed 128-bit MESSAGE_ID of each kind of notice, 32 lowercase hex
// digits (the journal's catalog explains each); a run ended by the failure
// report has one of its own. Empty for a kind that is never told (log-gap).
[[nodiscard]] std::string_view messageIdOf(const EventNotice& notice);

// The fields of the notice's structured entry, each "NAME=value", the value
// escaped (escapedText): MESSAGE, PRIORITY, MESSAGE_ID, SYSLOG_IDENTIFIER,
// ROCOF_EVENT, ROCOF_VALUE and ROCOF_FREQUENCY_HZ (for a trip), ROCOF_PORT,
// ROCOF_SEQ (the journal's row, with --log), ROCOF_CLOCK (synced or
// unsynced).
[[nodiscard]] std::vector<Text> journalFields(const EventNotice& notice,
                                              std::string_view identifier);

// The device and inode that JOURNAL_STREAM names ("DEV:INODE", decimal), as
// systemd sets it when standard error is the journal's stream; none for a
// text of any other form.
struct StreamIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const StreamIdentity&) const = default;
};
[[nodiscard]] std::optional<StreamIdentity> parseJournalStream(std::string_view text);

}  // namespace rocof
