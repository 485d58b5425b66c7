#include "platform/journal_reader_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace rocof {
namespace {

constexpr std::size_t PieceSize = std::size_t{256} * 1024;

std::string errorText(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

std::string writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::strerror(errno);
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

std::string LinuxJournalReader::fileNames(std::vector<std::string>& names) {
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path_.c_str()), ::closedir);
  if (!folder) return std::strerror(errno);
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  return {};
}

std::string LinuxJournalReader::read(const std::string& name, const PieceTaker& taker) {
  const std::string path = path_ + "/" + name;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errorText("cannot open " + path);
  struct stat status {};
  if (::fstat(fd, &status) == 0 && !S_ISREG(status.st_mode)) {
    ::close(fd);
    return path + " is not a file";
  }
  std::string piece(PieceSize, '\0');
  std::string problem;
  while (true) {
    const ssize_t got = ::read(fd, piece.data(), piece.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      problem = errorText("cannot read " + path);
      break;
    }
    if (got == 0) break;
    taker(std::string_view(piece.data(), static_cast<std::size_t>(got)));
  }
  ::close(fd);
  return problem;
}

std::string writeFileWhole(const std::string& named, std::string_view text) {
  // An existing name is followed to what it names: a link stays a link, and
  // a device or a pipe (/dev/null, /dev/stdout) is written into, never
  // replaced by a file of its own name.
  std::string path = named;
  struct stat status {};
  if (::stat(named.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) {
      if (S_ISDIR(status.st_mode)) return "cannot write " + named + ": it is a folder";
      const int fd = ::open(named.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) return errorText("cannot write " + named);
      std::string problem = writeAll(fd, text);
      if (::close(fd) != 0 && problem.empty()) problem = std::strerror(errno);
      return problem.empty() ? problem : "cannot write " + named + ": " + problem;
    }
    std::unique_ptr<char, void (*)(void*)> real(::realpath(named.c_str(), nullptr), std::free);
    if (real) path = real.get();
  }
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temporary = folder + "/." + base + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return errorText("cannot write in " + folder);
  std::string problem = writeAll(fd, text);
  // The page is for others to read, as any file the user makes.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (problem.empty() && ::fchmod(fd, 0666 & ~mask) != 0) problem = std::strerror(errno);
  if (problem.empty() && ::fsync(fd) != 0) problem = std::strerror(errno);
  if (::close(fd) != 0 && problem.empty()) problem = std::strerror(errno);
  if (problem.empty() && ::rename(temporary.c_str(), path.c_str()) != 0) {
    problem = std::strerror(errno);
  }
  if (!problem.empty()) {
    ::unlink(temporary.c_str());
    return "cannot write " + path + ": " + problem;
  }
  return {};
}

std::string writeStandardOutput(std::string_view text) {
  std::string problem = writeAll(STDOUT_FILENO, text);
  return problem.empty() ? problem : "cannot write to standard output: " + problem;
}

}  // namespace rocof
