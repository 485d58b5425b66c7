#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "capture/capture_error.h"

namespace rocof {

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
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, capacity);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw CaptureError("cannot read " + path_ + ": " + std::strerror(errno));
  }
}

void InputFile::rewind() {
  (void)::lseek(fd_, 0, SEEK_SET);
}

}  // namespace rocof
