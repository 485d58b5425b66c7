#include "platform/device_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

namespace rocof {
namespace {

std::string userName(uid_t uid) {
  std::array<char, 4096> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
    return found->pw_name;
  }
  return std::to_string(uid);
}

std::string groupName(gid_t gid) {
  std::array<char, 4096> buffer{};
  group entry{};
  group* found = nullptr;
  if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
    return found->gr_name;
  }
  return std::to_string(gid);
}

bool processHasGroup(gid_t gid) {
  if (::getegid() == gid) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

bool userHasGroup(gid_t gid) {
  std::array<char, 4096> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
    return false;
  }
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) return false;
  }
  groups.resize(static_cast<std::size_t>(count));
  return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

}  // namespace

std::optional<DeviceAccess> deviceAccessOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return DeviceAccess{userName(info.st_uid), groupName(info.st_gid), info.st_mode,
                      processHasGroup(info.st_gid), userHasGroup(info.st_gid)};
}

std::string modeText(unsigned mode) {
  std::string text = S_ISCHR(mode) ? "c" : S_ISBLK(mode) ? "b" : S_ISDIR(mode) ? "d" : "-";
  const char* letters = "rwx";
  for (int bit = 8; bit >= 0; --bit) {
    text += (mode & (1u << bit)) != 0 ? letters[(8 - bit) % 3] : '-';
  }
  return text;
}

std::string permissionAdvice(const DeviceAccess& access) {
  std::string advice = "permission denied (owner " + access.owner + ", group " + access.group +
                       ", mode " + modeText(access.mode);
  const bool groupReadsAndWrites = (access.mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  if (!groupReadsAndWrites) {
    return advice + ": its group may not read and write it, so joining the group would not help)";
  }
  if (access.processInGroup) return advice + ")";
  if (access.userInGroup) {
    return advice + "; the user joined group '" + access.group +
           "' after this login: log in again)";
  }
  return advice + "; add the user to group '" + access.group + "' and log in again)";
}

}  // namespace rocof
