#include "platform/password_file.h"

#include <array>
#include <cstdio>

#include "platform/plain_file.h"

namespace rocof {
namespace {

constexpr std::size_t LongestFile = 4096;

}  // namespace

Result<std::string> readPasswordFile(const std::string& path) {
  Result<PlainFileText> file = readPlainFile(path, "the password file", LongestFile);
  if (!file) return Result<std::string>::failure(file.problem());
  if ((file->mode & 077) != 0) {
    std::array<char, 8> mode{};
    std::snprintf(mode.data(), mode.size(), "%04o", static_cast<unsigned>(file->mode & 07777));
    return Result<std::string>::failure(
        "the password file " + path + " may be read by others (mode " + mode.data() +
        "): it is not used; make it its owner's only with chmod 600 " + path);
  }
  std::string password = file->text.substr(0, file->text.find_first_of("\r\n"));
  if (password.empty()) {
    return Result<std::string>::failure("the password file " + path +
                                        " is empty: its first line is the password");
  }
  return password;
}

}  // namespace rocof
