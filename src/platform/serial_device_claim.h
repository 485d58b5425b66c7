#pragma once

#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "link/serial_device.h"

namespace rocof {

// What an open of a serial device came to.
struct OpenedDevice {
  int fd = -1;  // -1 when it was not opened
  AttachOutcome outcome = AttachOutcome::Missing;
  std::string reason;  // why not, as a sentence naming the device
  bool pseudoTerminal = false;
  bool refusedTerminal = false;  // the viewer's own or another session's
};

// Opens a serial device under the port's ownership rules: without making it
// the controlling terminal, refused when it is the terminal the viewer runs
// on or another session's (before anything on it is changed), and locked
// against other programs.
OpenedDevice openSerialDevice(const std::string& path);

// The one path a serial device is opened from, as the viewer holds it: the
// first open remembers the settings it found, an open after a loss never
// takes a device that is gone for good or the terminal it last refused, and
// the release gives the port back as it was found.
//
// A pseudo-terminal named by its own path that hung up is gone for good: the
// next one to get its name belongs to whoever asked for a pseudo-terminal
// next, often a terminal window. A name that is a link is pointed anew by
// whoever made it (udev for /dev/serial/by-id, a bridge that makes a link to
// its pseudo-terminal), so it is looked at again.
class SerialDeviceClaim {
 public:
  // The first open of `path`.
  OpenedDevice open(const std::string& path);
  // Opens the path again after the device was lost: nothing (fd -1) while
  // there is no device under it, while it is still the terminal that was
  // refused last, or once the device is gone for good.
  OpenedDevice reopen();
  // The device opened last went away.
  void lost(bool pseudoTerminal);
  [[nodiscard]] bool goneForGood() const { return goneForGood_.load(); }
  // Gives the device back with the settings the first open found, and
  // closes it, which releases its lock.
  void release(int fd) const;

 private:
  std::string path_;
  bool pathIsLink_ = false;
  std::optional<termios> foundSettings_;
  std::atomic<bool> goneForGood_{false};
  // The device a reopen last refused (another session's terminal), so that
  // the same one is not opened and looked over again and again.
  std::optional<std::pair<dev_t, timespec>> refused_;
};

}  // namespace rocof
