#include "platform/system_journal_output.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

// The entries say where in the viewer they were made by their own fields,
// not by the source file's name.
#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

#include <cstdlib>

#include "service/event_line.h"
#include "service/journal_fields.h"

namespace rocof {
namespace {

// Where libsystemd sends its entries.
constexpr const char* SystemJournalSocket = "/run/systemd/journal/socket";

}  // namespace

bool standardErrorIsJournal() {
  const char* text = std::getenv("JOURNAL_STREAM");
  if (text == nullptr) return false;
  const auto stream = parseJournalStream(text);
  struct stat status {};
  if (!stream || ::fstat(STDERR_FILENO, &status) != 0) return false;
  return stream->device == static_cast<std::uint64_t>(status.st_dev) &&
         stream->inode == static_cast<std::uint64_t>(status.st_ino);
}

bool sendToSystemJournal(const std::vector<Text>& fields) {
  // sd_journal_sendv says an entry was sent when the journal's socket is not
  // there at all (no journald has run); one that is there with no journald
  // listening refuses it (ECONNREFUSED).
  if (::access(SystemJournalSocket, F_OK) != 0) return false;
  std::vector<iovec> parts;
  parts.reserve(fields.size());
  for (const Text& field : fields) {
    parts.push_back(iovec{const_cast<char*>(field.data()), field.size()});
  }
  return ::sd_journal_sendv(parts.data(), static_cast<int>(parts.size())) == 0;
}

SystemJournalOutput::SystemJournalOutput(Text identifier, Send send, Write fallback,
                                         std::size_t capacity)
    : queue_(
          [identifier = std::move(identifier), send = std::move(send),
           fallback = std::move(fallback)](const EventNotice& notice) {
            if (send(journalFields(notice, identifier))) return;
            // A line that standard error does not take either is lost.
            (void)fallback(eventLine(notice) + '\n');
          },
          capacity) {}

void SystemJournalOutput::post(const EventNotice& notice) {
  queue_.post(notice);
}

}  // namespace rocof
