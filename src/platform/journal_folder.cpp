#include "platform/journal_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace rocof {
namespace {

// Why a folder could not be made: for a path that runs through a symbolic
// link to nothing (which mkdir finds "existing"), the link and its target.
std::string danglingLinkIn(const std::filesystem::path& path, const std::error_code& error) {
  namespace fs = std::filesystem;
  for (fs::path part = path; !part.empty(); part = part.parent_path()) {
    std::error_code ignored;
    if (fs::is_symlink(part, ignored) && !fs::exists(part, ignored)) {
      return part.string() + " is a symbolic link to " + fs::read_symlink(part, ignored).string() +
             ", which does not exist";
    }
    if (part == part.parent_path()) break;
  }
  return error.message();
}

std::string systemError() {
  return std::strerror(errno);
}

}  // namespace

LinuxJournalFolder::LinuxJournalFolder(std::string path) : path_(std::move(path)) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

LinuxJournalFolder::~LinuxJournalFolder() {
  for (const auto& [handle, name] : names_) ::close(handle);
  release();
}

void LinuxJournalFolder::release() {
  if (folder_ >= 0) ::close(folder_);  // drops the lock as well
  folder_ = -1;
}

bool LinuxJournalFolder::stillHeld() const {
  // The held folder is still the one at the path: not removed, not renamed,
  // not replaced by another one of the same name.
  struct stat held {};
  struct stat named {};
  return folder_ >= 0 && ::fstat(folder_, &held) == 0 && held.st_nlink > 0 &&
         ::stat(path_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

std::string LinuxJournalFolder::claimFolder() {
  if (stillHeld()) return {};
  release();
  std::error_code error;
  std::filesystem::create_directories(path_, error);
  if (error) {
    return "cannot create the journal folder " + path_ + ": " + danglingLinkIn(path_, error);
  }
  const int folder = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return "cannot open the journal folder " + path_ + ": " + systemError();
  if (::flock(folder, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    ::close(folder);
    if (why == EWOULDBLOCK) {
      return "the journal folder " + path_ + " is in use by another rocof-viewer";
    }
    return "cannot lock the journal folder " + path_ + ": " + std::strerror(why);
  }
  folder_ = folder;
  return {};
}

std::vector<std::string> LinuxJournalFolder::fileNames() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path_, error)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

namespace {

// Never through a symbolic link: the journal writes, and cuts, only files
// of its own folder.
constexpr int AppendFlags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;

bool writeAll(int file, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(file, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

int LinuxJournalFolder::createWithFirstRow(const std::string& name, std::string_view firstRow) {
  if (firstRow.empty())
    return ::openat(folder_, name.c_str(), AppendFlags | O_CREAT | O_EXCL, 0644);
  // Under a hidden name first, then renamed without replacing a file that
  // came meanwhile: the name never stands for an empty file.
  const std::string hidden = "." + name + ".new";
  const int file = ::openat(folder_, hidden.c_str(), AppendFlags | O_CREAT | O_TRUNC, 0644);
  if (file < 0) return -1;
  if (!writeAll(file, firstRow)) {
    const int why = errno;
    ::close(file);
    ::unlinkat(folder_, hidden.c_str(), 0);
    errno = why;
    return -1;
  }
  if (::renameat2(folder_, hidden.c_str(), folder_, name.c_str(), RENAME_NOREPLACE) == 0) {
    return file;
  }
  const int why = errno;
  ::close(file);
  ::unlinkat(folder_, hidden.c_str(), 0);
  if (why == EINVAL || why == ENOSYS || why == EOPNOTSUPP) {
    // A file system that cannot rename so: the file is made in place.
    const int plain = ::openat(folder_, name.c_str(), AppendFlags | O_CREAT | O_EXCL, 0644);
    if (plain >= 0 && !writeAll(plain, firstRow)) {
      const int failed = errno;
      ::close(plain);
      errno = failed;
      return -1;
    }
    return plain;
  }
  errno = why;
  return -1;
}

JournalFiles::Opened LinuxJournalFolder::openForAppend(const std::string& name,
                                                       std::string_view firstRow) {
  Opened opened;
  opened.handle = ::openat(folder_, name.c_str(), AppendFlags);
  if (opened.handle < 0 && errno == ENOENT) {
    opened.handle = createWithFirstRow(name, firstRow);
    opened.created = opened.handle >= 0;
    // Another file took the name meanwhile: that one is used.
    if (!opened.created && errno == EEXIST)
      opened.handle = ::openat(folder_, name.c_str(), AppendFlags);
  }
  const std::string where = path_ + "/" + name;
  opened.where = where;
  if (opened.handle < 0 && errno == ELOOP) {
    opened.error = "cannot use " + where +
                   ": it is a symbolic link, and the journal writes only files of its own "
                   "folder; move it away";
    return opened;
  }
  if (opened.handle < 0) {
    opened.error = "cannot open " + where + ": " + systemError();
    return opened;
  }
  struct stat file {};
  if (::fstat(opened.handle, &file) != 0 || !S_ISREG(file.st_mode)) {
    opened.error = "cannot use " + where + ": not a regular file";
    ::close(opened.handle);
    opened.handle = -1;
    return opened;
  }
  opened.size = static_cast<std::uint64_t>(file.st_size);
  names_[opened.handle] = where;
  entries_[opened.handle] = name;
  return opened;
}

bool LinuxJournalFolder::stillNamed(Handle file) {
  const auto entry = entries_.find(file);
  if (entry == entries_.end() || folder_ < 0) return false;
  struct stat open {};
  struct stat named {};
  return ::fstat(file, &open) == 0 && open.st_nlink > 0 &&
         ::fstatat(folder_, entry->second.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

std::string LinuxJournalFolder::read(Handle file, std::uint64_t offset, std::size_t length,
                                     std::string& error) {
  std::string bytes(length, '\0');
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n =
        ::pread(file, bytes.data() + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read " + names_[file] + ": " + systemError();
      return {};
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

std::string LinuxJournalFolder::truncate(Handle file, std::uint64_t length) {
  if (::ftruncate(file, static_cast<off_t>(length)) != 0) {
    return "cannot cut " + names_[file] + ": " + systemError();
  }
  return {};
}

JournalFiles::Written LinuxJournalFolder::append(Handle file, std::string_view text) {
  Written written;
  ssize_t n = -1;
  do {
    n = ::write(file, text.data(), text.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    written.error = systemError();
    return written;
  }
  written.bytes = static_cast<std::size_t>(n);
  if (written.bytes < text.size()) {
    written.error = "no room for a whole row (the disk or the file size limit is full)";
    return written;
  }
  // A file removed from the folder (or the folder removed) takes writes
  // without complaint: they would go nowhere.
  struct stat state {};
  if (::fstat(file, &state) == 0 && state.st_nlink == 0) {
    written.error = names_[file] + " was removed";
  }
  return written;
}

std::string LinuxJournalFolder::sync(Handle file) {
  if (::fdatasync(file) != 0) return systemError();
  return {};
}

std::string LinuxJournalFolder::syncFolder() {
  if (folder_ < 0) return "the journal folder " + path_ + " is not open";
  if (::fsync(folder_) != 0) return systemError();
  return {};
}

std::optional<std::string> LinuxJournalFolder::readWhole(const std::string& name,
                                                         std::size_t longest) {
  if (folder_ < 0) return std::nullopt;
  // Not through a symbolic link, and without waiting at a FIFO.
  const int file =
      ::openat(folder_, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (file < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat state {};
  if (::fstat(file, &state) == 0 && S_ISREG(state.st_mode) &&
      static_cast<std::uint64_t>(state.st_size) <= longest) {
    // One byte more than the longest: a file that grew meanwhile is too long.
    std::string bytes(longest + 1, '\0');
    std::size_t got = 0;
    for (;;) {
      const ssize_t n =
          ::pread(file, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) got += static_cast<std::size_t>(n);
      if (n <= 0 || got == bytes.size()) {
        if (n == 0 && got <= longest) text = bytes.substr(0, got);
        break;
      }
    }
  }
  ::close(file);
  return text;
}

std::string LinuxJournalFolder::replaceWhole(const std::string& name, std::string_view text) {
  if (folder_ < 0) return "the journal folder " + path_ + " is not open";
  const std::string hidden = "." + name + ".new";
  const std::string where = path_ + "/" + name;
  const int file = ::openat(folder_, hidden.c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (file < 0) return "cannot write " + where + ": " + systemError();
  std::string error;
  if (!writeAll(file, text)) {
    error = "cannot write " + where + ": " + systemError();
  } else if (::fsync(file) != 0) {
    error = "cannot sync " + where + ": " + systemError();
  }
  ::close(file);
  if (error.empty() && ::renameat(folder_, hidden.c_str(), folder_, name.c_str()) != 0) {
    error = "cannot replace " + where + ": " + systemError();
  }
  if (!error.empty()) {
    ::unlinkat(folder_, hidden.c_str(), 0);
    return error;
  }
  if (::fsync(folder_) != 0)
    return "cannot sync the journal folder " + path_ + ": " + systemError();
  return {};
}

void LinuxJournalFolder::close(Handle file) {
  names_.erase(file);
  entries_.erase(file);
  ::close(file);
}

}  // namespace rocof
