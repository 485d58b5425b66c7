#include "platform/system_journal_output.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

// The entries say where in the viewer they were made by their own fields,
// not by the source file's name.
#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

#include <cstdlib>

#include "service/journal_fields.h"

namespace rocof {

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
  std::vector<iovec> parts;
  parts.reserve(fields.size());
  for (const Text& field : fields) {
    parts.push_back(iovec{const_cast<char*>(field.data()), field.size()});
  }
  return ::sd_journal_sendv(parts.data(), static_cast<int>(parts.size())) == 0;
}

SystemJournalOutput::SystemJournalOutput(Text identifier, Send send, std::size_t capacity)
    : identifier_(std::move(identifier)),
      queue_([send = std::move(send)](const std::vector<Text>& fields) { send(fields); },
             capacity) {}

void SystemJournalOutput::post(const EventNotice& notice) {
  queue_.post(journalFields(notice, identifier_));
}

}  // namespace rocof
