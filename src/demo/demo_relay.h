#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "common/result.h"

namespace rocof {

// A simulated relay on a pseudo-terminal inside the viewer's process: the
// viewer opens its device as the serial port, through the same open, termios
// and receive path as a real port.
class DemoRelay {
 public:
  DemoRelay() = default;
  ~DemoRelay();
  DemoRelay(const DemoRelay&) = delete;
  DemoRelay& operator=(const DemoRelay&) = delete;

  // Opens the pseudo-terminal and starts sending reports; the problem is one
  // line when no pseudo-terminal can be had.
  [[nodiscard]] Problem start();
  // The device the viewer opens.
  const std::string& devicePath() const { return devicePath_; }

 private:
  int serverFd_ = -1;
  std::string devicePath_;
  std::atomic<bool> stop_{false};
  std::thread relay_;
};

}  // namespace rocof
