#include "platform/journal_outbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "journal/journal_rows.h"

namespace rocof {
namespace {

constexpr std::size_t ReadSize = std::size_t{64} * 1024;

std::string errorText(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

}  // namespace

JournalOutbox::JournalOutbox(std::string folder, std::string_view cursorFileName)
    : folder_(std::move(folder)),
      path_(folder_ + "/" + std::string(EventsFileName)),
      cursorPath_(folder_ + "/" + std::string(cursorFileName)) {}

JournalOutbox::~JournalOutbox() {
  if (fd_ >= 0) ::close(fd_);
}

std::string JournalOutbox::loadCursor() {
  const std::string& path = cursorPath_;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    return errorText("cannot read " + path);
  }
  std::array<char, 64> buffer{};
  const ssize_t got = ::read(fd, buffer.data(), buffer.size());
  ::close(fd);
  if (got < 0) return errorText("cannot read " + path);
  const auto seq = parseSentCursor(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  if (!seq) return path + " holds no acknowledged seq: every event of the journal is sent again";
  cursor_ = skipUpTo_ = *seq;
  return {};
}

std::string JournalOutbox::storeCursor(std::uint64_t seq) {
  const std::string& path = cursorPath_;
  const std::string temporary = path + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errorText("cannot write " + temporary);
  const std::string text = sentCursorText(seq);
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const int saved = errno;
  const bool synced = written && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || !synced) {
    errno = written ? errno : saved;
    return errorText("cannot write " + temporary);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) return errorText("cannot replace " + path);
  const int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  cursor_ = seq;
  return {};
}

void JournalOutbox::rewindTo(std::uint64_t seq) {
  cursor_ = skipUpTo_ = seq;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  reader_ = EventsCsvReader();
  newestSeq_ = 0;
}

bool JournalOutbox::openFile() {
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    ::close(fd);
    return false;
  }
  if (fd_ >= 0) {
    ::close(fd_);
    reader_.restart();
  }
  fd_ = fd;
  device_ = status.st_dev;
  inode_ = status.st_ino;
  offset_ = 0;
  return true;
}

bool JournalOutbox::replaced() const {
  struct stat status {};
  if (::stat(path_.c_str(), &status) != 0) return false;  // none yet: keep the old one
  return status.st_dev != device_ || status.st_ino != inode_;
}

std::optional<OutboxEvent> JournalOutbox::next() {
  if (fd_ < 0 && !openFile()) return std::nullopt;
  std::string buffer;
  while (true) {
    while (auto row = reader_.next()) {
      if (row->seq > newestSeq_) newestSeq_ = row->seq;
      if (row->seq > skipUpTo_) return row;
    }
    buffer.resize(ReadSize);
    const ssize_t got = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset_));
    if (got > 0) {
      offset_ += static_cast<std::uint64_t>(got);
      reader_.add(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
      continue;
    }
    // At the end of the file: a new one under the name is read next.
    if (!replaced() || !openFile()) return std::nullopt;
  }
}

}  // namespace rocof
