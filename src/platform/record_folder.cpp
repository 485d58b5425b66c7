#include "platform/record_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

namespace rocof {
namespace {

constexpr std::string_view OpenSuffix = ".open";
constexpr std::string_view PartSuffix = ".part";

std::string failure(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

}  // namespace

LinuxRecordFolder::LinuxRecordFolder(std::string path) : path_(std::move(path)) {}

LinuxRecordFolder::~LinuxRecordFolder() {
  if (folder_ >= 0) ::close(folder_);
}

std::string LinuxRecordFolder::prepare(std::vector<std::string>& unfinished) {
  // A write beyond the file size limit must fail, not end the viewer.
  std::signal(SIGXFSZ, SIG_IGN);
  if (::mkdir(path_.c_str(), 0755) != 0 && errno != EEXIST) {
    return failure("cannot make the records folder " + path_);
  }
  folder_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) return failure("cannot open the records folder " + path_);
  const int listed = ::dup(folder_);
  DIR* entries = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (entries == nullptr) {
    if (listed >= 0) ::close(listed);
    return failure("cannot read the records folder " + path_);
  }
  std::vector<std::string> leftovers;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with('.') || name == "." || name == "..") continue;
    if (name.ends_with(OpenSuffix)) {
      unfinished.emplace_back(name.substr(1, name.size() - 1 - OpenSuffix.size()));
      leftovers.emplace_back(name);
    } else if (name.ends_with(PartSuffix)) {
      leftovers.emplace_back(name);
    }
  }
  ::closedir(entries);
  for (const std::string& name : leftovers) ::unlinkat(folder_, name.c_str(), 0);
  if (!leftovers.empty()) ::fsync(folder_);
  return {};
}

std::string LinuxRecordFolder::markOpen(const std::string& record) {
  const std::string name = "." + record + std::string(OpenSuffix);
  const int file = ::openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (file < 0) return failure("cannot mark " + record);
  ::close(file);
  if (::fsync(folder_) != 0) return failure("cannot sync " + path_);
  return {};
}

std::string LinuxRecordFolder::store(const std::string& record, const std::vector<File>& files) {
  std::vector<std::string> parts;
  const std::string mark = "." + record + std::string(OpenSuffix);
  // A record that cannot be stored is told as lost by this run: its mark
  // goes with its parts.
  const auto removeParts = [&] {
    for (const std::string& part : parts) ::unlinkat(folder_, part.c_str(), 0);
    ::unlinkat(folder_, mark.c_str(), 0);
  };
  for (const File& file : files) {
    const std::string part = "." + file.name + std::string(PartSuffix);
    const int handle =
        ::openat(folder_, part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (handle < 0) {
      std::string problem = failure("cannot write " + file.name);
      removeParts();
      return problem;
    }
    parts.push_back(part);
    std::string_view rest = file.text;
    std::string problem;
    while (!rest.empty()) {
      const ssize_t written = ::write(handle, rest.data(), rest.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        if (written == 0) errno = EIO;
        problem = failure("cannot write " + file.name);
        break;
      }
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
    if (problem.empty() && ::fsync(handle) != 0) problem = failure("cannot sync " + file.name);
    if (::close(handle) != 0 && problem.empty()) problem = failure("cannot write " + file.name);
    if (!problem.empty()) {
      removeParts();
      return problem;
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (::renameat(folder_, parts[i].c_str(), folder_, files[i].name.c_str()) != 0) {
      std::string problem = failure("cannot name " + files[i].name);
      // What was renamed already goes too: no half record stays.
      for (std::size_t j = 0; j < i; ++j) ::unlinkat(folder_, files[j].name.c_str(), 0);
      removeParts();
      return problem;
    }
  }
  ::unlinkat(folder_, mark.c_str(), 0);
  if (::fsync(folder_) != 0) return failure("cannot sync " + path_);
  return {};
}

}  // namespace rocof
