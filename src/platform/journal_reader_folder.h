#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/journal_source.h"

namespace rocof {

// A journal's folder on a Linux file system, read without claiming it: a
// viewer may be writing it while the report reads. A file is read in pieces
// of 256 KiB, so that memory stays the same for a month of values.
class LinuxJournalReader final : public JournalSource {
 public:
  explicit LinuxJournalReader(std::string path) : path_(std::move(path)) {}

  [[nodiscard]] std::string fileNames(std::vector<std::string>& names) override;
  [[nodiscard]] std::string read(const std::string& name, const PieceTaker& taker) override;

 private:
  std::string path_;
};

// Writes `text` to `named` whole or not at all: into a new file beside it
// first, put on the disk, then renamed over it. Returns why it failed,
// or nothing; a failure leaves no file behind. A link is followed, and a
// name of a device or a pipe is written into as it is.
[[nodiscard]] std::string writeFileWhole(const std::string& named, std::string_view text);

// Writes `text` to standard output; returns why it failed, or nothing.
[[nodiscard]] std::string writeStandardOutput(std::string_view text);

}  // namespace rocof
