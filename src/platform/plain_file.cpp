#include "platform/plain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace rocof {
namespace {

// Closes the descriptor at the end of the scope, whichever way it ends.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Result<PlainFileText> readPlainFile(const std::string& path, const std::string& named,
                                    std::size_t longest) {
  const auto cannotRead = [&](int error) {
    return Result<PlainFileText>::failure("cannot read " + named + " " + path + ": " +
                                          std::strerror(error));
  };
  // Without O_NONBLOCK, opening a FIFO waits for a writer, for ever.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) return cannotRead(errno);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return cannotRead(errno);
  if (!S_ISREG(status.st_mode)) {
    return Result<PlainFileText>::failure(named + " " + path + " is not a plain file");
  }
  PlainFileText read;
  read.mode = status.st_mode & 07777;
  std::array<char, 4096> buffer{};
  while (read.text.size() < longest) {
    const std::size_t wanted = std::min(buffer.size(), longest - read.text.size());
    const ssize_t got = ::read(file.get(), buffer.data(), wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return cannotRead(errno);
    if (got == 0) return read;
    read.text.append(buffer.data(), static_cast<std::size_t>(got));
  }
  char more = 0;
  ssize_t got = 0;
  do {
    got = ::read(file.get(), &more, 1);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return cannotRead(errno);
  read.whole = got == 0;
  return read;
}

}  // namespace rocof
