#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "capture/capture_error.h"

namespace rocof {
namespace {

constexpr std::size_t BlockSize = 1 << 16;

}  // namespace

std::unique_ptr<InputFile> InputFile::open(const std::string& path, std::string& problem,
                                           bool* missing) {
  if (missing) *missing = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (missing) *missing = errno == ENOENT;
    problem = "cannot read " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    problem = "cannot read " + path + ": not a regular file";
    ::close(fd);
    return nullptr;
  }
  const std::int64_t modified =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000 + info.st_mtim.tv_nsec / 1000;
  return std::unique_ptr<InputFile>(
      new InputFile(path, fd, static_cast<std::uint64_t>(info.st_size), modified));
}

InputFile::~InputFile() {
  ::close(fd_);
}

std::size_t InputFile::read(char* buffer, std::size_t capacity) {
  if (first_ == buffer_.size()) {
    buffer_.resize(BlockSize);
    first_ = 0;
    for (;;) {
      const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
      if (got >= 0) {
        buffer_.resize(static_cast<std::size_t>(got));
        break;
      }
      if (errno != EINTR) {
        buffer_.clear();
        throw CaptureError("cannot read " + path_ + ": " + std::strerror(errno));
      }
    }
  }
  const std::size_t count = std::min(capacity, buffer_.size() - first_);
  std::memcpy(buffer, buffer_.data() + first_, count);
  first_ += count;
  return count;
}

void InputFile::rewind() {
  (void)::lseek(fd_, 0, SEEK_SET);
  buffer_.clear();
  first_ = 0;
}

}  // namespace rocof
