#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>

#include "journal/journal_files.h"

namespace rocof {

// The journal's folder on a Linux file system. The folder is claimed with an
// exclusive flock(2) on the folder itself, held until this object goes, so
// that a second viewer on the same folder is refused. Files are opened with
// O_APPEND, each row goes in one write(2), fdatasync(2) keeps a file's data
// and fsync(2) of the folder a new file's name. A new file is written under
// a hidden name first and renamed to its own with its first row in it; a
// file replaced whole is written under a hidden name, fsync(2)ed and renamed
// over its own.
//
// A write beyond the file size limit (RLIMIT_FSIZE) must fail, not end the
// viewer: making the first folder ignores SIGXFSZ for the whole process.
class LinuxJournalFolder final : public JournalFiles {
 public:
  explicit LinuxJournalFolder(std::string path);
  ~LinuxJournalFolder() override;
  LinuxJournalFolder(const LinuxJournalFolder&) = delete;
  LinuxJournalFolder& operator=(const LinuxJournalFolder&) = delete;

  const std::string& path() const { return path_; }

  [[nodiscard]] std::string claimFolder() override;
  [[nodiscard]] std::vector<std::string> fileNames() override;
  using JournalFiles::openForAppend;
  Opened openForAppend(const std::string& name, std::string_view firstRow) override;
  [[nodiscard]] bool stillNamed(Handle file) override;
  [[nodiscard]] std::string read(Handle file, std::uint64_t offset, std::size_t length,
                                 std::string& error) override;
  [[nodiscard]] std::string truncate(Handle file, std::uint64_t length) override;
  Written append(Handle file, std::string_view text) override;
  [[nodiscard]] std::string sync(Handle file) override;
  [[nodiscard]] std::string syncFolder() override;
  [[nodiscard]] std::optional<std::string> readWhole(const std::string& name,
                                                     std::size_t longest) override;
  [[nodiscard]] std::string replaceWhole(const std::string& name, std::string_view text) override;
  void close(Handle file) override;

 private:
  [[nodiscard]] bool stillHeld() const;
  // Creates the file, with its first row when one is given; its descriptor
  // or -1 with errno set.
  [[nodiscard]] int createWithFirstRow(const std::string& name, std::string_view firstRow);
  void release();

  std::string path_;
  int folder_ = -1;  // the claimed folder, locked
  // Each open file's path (for messages) and its name in the folder.
  std::map<Handle, std::string> names_;
  std::map<Handle, std::string> entries_;
};

}  // namespace rocof
