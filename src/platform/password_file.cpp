#include "platform/password_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace rocof {
namespace {

constexpr std::size_t LongestFile = 4096;

std::optional<std::string> readPassword(const std::string& path, std::string& problem) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    problem = "cannot read the password file " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    problem = "the password file " + path + " is not a plain file";
    return std::nullopt;
  }
  if ((status.st_mode & 077) != 0) {
    ::close(fd);
    std::array<char, 8> mode{};
    std::snprintf(mode.data(), mode.size(), "%04o", static_cast<unsigned>(status.st_mode & 07777));
    problem = "the password file " + path + " may be read by others (mode " + mode.data() +
              "): it is not used; make it its owner's only with chmod 600 " + path;
    return std::nullopt;
  }
  std::string text;
  std::array<char, 1024> buffer{};
  while (text.size() <= LongestFile) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      problem = "cannot read the password file " + path + ": " + std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  const std::string password = text.substr(0, text.find_first_of("\r\n"));
  if (password.empty()) {
    problem = "the password file " + path + " is empty: its first line is the password";
    return std::nullopt;
  }
  return password;
}

}  // namespace

Result<std::string> readPasswordFile(const std::string& path) {
  std::string problem;
  std::optional<std::string> password = readPassword(path, problem);
  if (!password) return Result<std::string>::failure(problem);
  return std::move(*password);
}

}  // namespace rocof
