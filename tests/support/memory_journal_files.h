#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "journal/journal_files.h"

namespace rocof::testing {

// A journal folder in memory. It keeps, per file, what was written and what
// a sync has made durable, so that a test can cut the power; and it fails
// on request the way a disk does.
class MemoryJournalFiles final : public JournalFiles {
 public:
  // Contents by file name: as written, and as last synced. A file's name
  // is durable once the folder was synced after the file was created.
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> durable;
  std::set<std::string> durableNames;
  std::vector<std::string> appends;  // every append's text, in order

  // Failures to give, until cleared.
  std::string claimError;
  std::string openError;
  std::string appendError;
  std::optional<std::size_t> shortWrite;  // bytes an append writes before it fails
  // The largest size of a file (as RLIMIT_FSIZE sets it): an append that
  // goes beyond writes what fits, and one at the limit fails.
  std::optional<std::size_t> fileSizeLimit;
  std::string syncError;
  // Runs at the start of every file sync, outside the folder's lock: a test
  // can hold a sync up there.
  std::function<void()> beforeSync;
  // The same for every replaceWhole.
  std::function<void()> beforeReplace;
  std::string folderSyncError;
  std::string replaceError;  // replaceWhole fails and leaves the file as it was

  int fileSyncs = 0;
  int folderSyncs = 0;
  int claims = 0;
  int nameChecks = 0;
  int replacements = 0;

  // The file's name goes from the folder, as `rm` does; an open handle
  // keeps writing into the nameless file.
  void remove(const std::string& name);
  // The file takes another name, as `mv` does; an open handle follows it.
  void rename(const std::string& from, const std::string& to);
  // Only what was synced is left, and open handles are gone.
  void cutPower();
  std::vector<std::string> openNames() const;
  // For a test's thread while the journal's writer runs.
  std::string durableContent(const std::string& name) const;
  std::string content(const std::string& name) const;
  void setAppendError(const std::string& error);
  void setReplaceError(const std::string& error);

  std::string claimFolder() override;
  std::vector<std::string> fileNames() override;
  using JournalFiles::openForAppend;
  Opened openForAppend(const std::string& name, std::string_view firstRow) override;
  bool stillNamed(Handle file) override;
  std::string read(Handle file, std::uint64_t offset, std::size_t length,
                   std::string& error) override;
  std::string truncate(Handle file, std::uint64_t length) override;
  Written append(Handle file, std::string_view text) override;
  std::string sync(Handle file) override;
  std::string syncFolder() override;
  std::optional<std::string> readWhole(const std::string& name, std::size_t longest) override;
  std::string replaceWhole(const std::string& name, std::string_view text) override;
  void close(Handle file) override;

 private:
  struct OpenFile {
    std::string name;
    bool removed = false;
    std::string orphan;    // what a removed file holds
    std::string openedAs;  // its name when it was opened
  };
  std::string& contentOf(OpenFile& file);

  mutable std::recursive_mutex mutex_;
  std::map<Handle, OpenFile> open_;
  Handle nextHandle_ = 3;
};

}  // namespace rocof::testing
