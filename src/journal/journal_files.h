#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rocof {

// The journal's folder as the operating system keeps it. A call that fails
// says why in a short sentence; an empty one means success.
//
// The journal calls `sync`, `syncFolder` and `replaceWhole` from its writer
// thread without holding its lock, and everything else with its lock held;
// so `sync` of a file may run while another thread appends to it, and
// `replaceWhole` while another opens or appends to a journal file; nothing
// else overlaps.
class JournalFiles {
 public:
  using Handle = int;

  struct Opened {
    Handle handle = -1;
    std::uint64_t size = 0;
    bool created = false;  // the file did not exist before
    std::string error;
    std::string where;  // the file as a message names it (its path)
  };

  struct Written {
    std::size_t bytes = 0;  // may be fewer than asked, with an error
    std::string error;
  };

  virtual ~JournalFiles() = default;

  // Creates the folder with its parents when it is missing and claims it
  // against other viewers. Called again after a failure, it claims the
  // folder anew when the one at its path is no longer the one it holds.
  [[nodiscard]] virtual std::string claimFolder() = 0;
  // The names of the files in the folder (empty when it cannot be read).
  [[nodiscard]] virtual std::vector<std::string> fileNames() = 0;
  // Opens a file of the folder for appending, creating it when missing. A
  // file created here appears under its name with `firstRow` in it already,
  // so that a reader that follows the name never sees it empty. A symbolic
  // link at the name is refused, not followed.
  virtual Opened openForAppend(const std::string& name, std::string_view firstRow) = 0;
  Opened openForAppend(const std::string& name) { return openForAppend(name, {}); }
  // Whether the open file still has its name in the folder: false once it
  // was renamed or removed (as a log rotation does), or the name was given
  // to another file.
  [[nodiscard]] virtual bool stillNamed(Handle file) = 0;
  // Up to `length` bytes of the file from `offset`.
  [[nodiscard]] virtual std::string read(Handle file, std::uint64_t offset, std::size_t length,
                                         std::string& error) = 0;
  // Cuts the file to `length` bytes.
  [[nodiscard]] virtual std::string truncate(Handle file, std::uint64_t length) = 0;
  // Appends the text with a single write. Also fails when the write went
  // into a file that no longer has a name in the folder.
  virtual Written append(Handle file, std::string_view text) = 0;
  // Puts what was written to the file on stable storage.
  [[nodiscard]] virtual std::string sync(Handle file) = 0;
  // Puts the folder's entries (a new file's name) on stable storage.
  [[nodiscard]] virtual std::string syncFolder() = 0;
  // The whole text of a small file of the folder (the journal's own state);
  // none when it is missing, is no regular file, is longer than `longest`
  // or cannot be read.
  [[nodiscard]] virtual std::optional<std::string> readWhole(const std::string& name,
                                                             std::size_t longest) = 0;
  // Replaces a small file of the folder with `text`, so that its name holds
  // the old text or the new one whole, also after a power cut: the text goes
  // into a file of another name, which is synced and renamed over the name,
  // and the folder is synced. Nothing of the other name is left behind.
  [[nodiscard]] virtual std::string replaceWhole(const std::string& name,
                                                 std::string_view text) = 0;
  virtual void close(Handle file) = 0;
};

}  // namespace rocof
