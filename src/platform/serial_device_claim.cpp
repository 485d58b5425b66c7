#include "platform/serial_device_claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/device_access.h"
#include "platform/terminal_users.h"

namespace rocof {
namespace {

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

OpenedDevice openSerialDevice(const std::string& path) {
  OpenedDevice result;
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  const auto fail = [&](AttachOutcome outcome, const std::string& why) {
    if (fd >= 0) ::close(fd);
    result.outcome = outcome;
    result.reason = "cannot open serial device " + path + ": " + why;
    return result;
  };
  if (fd < 0) {
    const int error = errno;
    if (error == EACCES || error == EPERM) {
      const auto access = deviceAccessOf(path);
      return fail(AttachOutcome::Missing, access ? permissionAdvice(*access) : "permission denied");
    }
    if (error == EBUSY) return fail(AttachOutcome::Busy, "in use by another program");
    if (error == ENOENT || error == ENODEV || error == ENXIO) {
      return fail(AttachOutcome::Missing, "no such device");
    }
    return fail(AttachOutcome::Missing, std::strerror(error));
  }
  if (!::isatty(fd)) return fail(AttachOutcome::Missing, "not a serial (terminal) device");
  // Nothing is changed on a terminal before it is known to be nobody's:
  // not its lock, not its settings.
  if (const auto terminal = terminalNumberOf(fd)) {
    if (isOwnTerminal(*terminal)) {
      result.refusedTerminal = true;
      return fail(AttachOutcome::Busy,
                  "it is the terminal the viewer itself runs on; name the relay's serial port");
    }
    if (const auto user = sessionOnTerminal(*terminal)) {
      result.refusedTerminal = true;
      return fail(AttachOutcome::Busy, "it is the terminal of another session (process " +
                                           std::to_string(user->pid) + ", " + user->command + ")");
    }
    result.pseudoTerminal = isPseudoTerminal(*terminal);
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    return fail(AttachOutcome::Busy, "in use by another program (it holds the device's lock)");
  }
  (void)::ioctl(fd, TIOCEXCL);
  result.fd = fd;
  result.outcome = AttachOutcome::Attached;
  return result;
}

OpenedDevice SerialDeviceClaim::open(const std::string& path) {
  OpenedDevice opened = openSerialDevice(path);
  if (opened.outcome != AttachOutcome::Attached) return opened;
  path_ = path;
  struct stat link {};
  pathIsLink_ = ::lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  termios found{};
  foundSettings_.reset();
  if (::tcgetattr(opened.fd, &found) == 0) foundSettings_ = found;
  goneForGood_ = false;
  refused_.reset();
  return opened;
}

OpenedDevice SerialDeviceClaim::reopen() {
  if (goneForGood_) return {};
  struct stat node {};
  if (::stat(path_.c_str(), &node) != 0) return {};
  if (refused_ && refused_->first == node.st_rdev && sameTime(refused_->second, node.st_ctim)) {
    return {};  // still the terminal that was refused
  }
  OpenedDevice again = openSerialDevice(path_);
  if (again.outcome != AttachOutcome::Attached) {
    if (again.refusedTerminal) refused_ = std::make_pair(node.st_rdev, node.st_ctim);
    return again;
  }
  refused_.reset();
  return again;
}

void SerialDeviceClaim::lost(bool pseudoTerminal) {
  if (pseudoTerminal && !pathIsLink_) goneForGood_ = true;
}

void SerialDeviceClaim::release(int fd) const {
  // The port as the viewer found it: its speed and modes are other
  // programs' business once the viewer is done with it.
  if (foundSettings_) ::tcsetattr(fd, TCSANOW, &*foundSettings_);
  ::close(fd);
}

}  // namespace rocof
