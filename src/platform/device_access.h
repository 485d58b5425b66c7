#pragma once

#include <optional>
#include <string>

namespace rocof {

// Who may open a device file, as far as its owner, group and mode tell.
struct DeviceAccess {
  std::string owner;  // user name, or the number when it has none
  std::string group;
  unsigned mode = 0;            // st_mode
  bool processInGroup = false;  // this process has the group now
  bool userInGroup = false;     // the group database lists the user in it
};

// The owner, group and mode of `path`, and whether this process's user
// belongs to the group; empty when it cannot be looked at.
[[nodiscard]] std::optional<DeviceAccess> deviceAccessOf(const std::string& path);

// "crw-rw----" for a character device that its owner and group may read and
// write.
[[nodiscard]] std::string modeText(unsigned mode);

// What to say when opening the device was refused: its owner, group and
// mode, and what would help. Joining the group helps only when the group may
// read and write the device.
[[nodiscard]] std::string permissionAdvice(const DeviceAccess& access);

}  // namespace rocof
