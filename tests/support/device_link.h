#pragma once

#include <filesystem>
#include <string>

namespace rocof::testing {

// A device name that stays while the device behind it changes, as the name
// udev gives a USB adapter: a link the test points at the pseudo-terminal of
// its choice. It lives in a folder of its own, `rocof-<tag>-<process id>`
// in the temporary folder, which goes with it.
class DeviceLink {
 public:
  explicit DeviceLink(const std::string& tag);
  ~DeviceLink();
  DeviceLink(const DeviceLink&) = delete;
  DeviceLink& operator=(const DeviceLink&) = delete;

  // The name now leads to `device` (a device plugged in under it).
  void pointAt(const std::string& device) const;
  // The name is gone, as udev's is when the adapter is unplugged: a link
  // left to a hung-up pseudo-terminal's number could lead to another
  // program's new terminal, which the device would rightly take.
  void remove() const;
  std::string path() const { return link_.string(); }

 private:
  std::filesystem::path folder_;
  std::filesystem::path link_;
};

}  // namespace rocof::testing
