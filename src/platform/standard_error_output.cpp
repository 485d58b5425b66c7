#include "platform/standard_error_output.h"

#include <unistd.h>

#include <cerrno>

#include "service/event_line.h"

namespace rocof {

bool writeStandardError(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

StandardErrorOutput::StandardErrorOutput(Write write, std::size_t capacity)
    : queue_([write = std::move(write)](const Text& line) { write(line); }, capacity) {}

void StandardErrorOutput::post(const EventNotice& notice) {
  postLine(eventLine(notice));
}

void StandardErrorOutput::postLine(Text line) {
  line += '\n';
  queue_.post(std::move(line));
}

}  // namespace rocof
