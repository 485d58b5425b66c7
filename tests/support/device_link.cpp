#include "support/device_link.h"

#include <unistd.h>

namespace rocof::testing {

namespace fs = std::filesystem;

DeviceLink::DeviceLink(const std::string& tag)
    : folder_(fs::temp_directory_path() / ("rocof-" + tag + "-" + std::to_string(::getpid()))),
      link_(folder_ / "relay") {
  fs::create_directories(folder_);
}

DeviceLink::~DeviceLink() {
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

void DeviceLink::pointAt(const std::string& device) const {
  fs::remove(link_);
  fs::create_symlink(device, link_);
}

void DeviceLink::remove() const {
  fs::remove(link_);
}

}  // namespace rocof::testing
