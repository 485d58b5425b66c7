#include "platform/linux_serial_device.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "link/receive_queue.h"

namespace rocof {
namespace {

speed_t speedCode(int speed) {
  switch (speed) {
    case 75:
      return B75;
    case 110:
      return B110;
    case 150:
      return B150;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 1800:
      return B1800;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    default:
      return B9600;
  }
}

tcflag_t dataBitsFlag(int bits) {
  switch (bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

tcflag_t parityFlags(char parity) {
  switch (parity) {
    case 'E':
      return PARENB;
    case 'O':
      return PARENB | PARODD;
    case 'M':
      return PARENB | PARODD | CMSPAR;
    case 'S':
      return PARENB | CMSPAR;
    default:
      return 0;
  }
}

std::string groupOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  std::array<char, 1024> buffer{};
  struct group entry {};
  struct group* found = nullptr;
  if (getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
    return {};
  }
  return found->gr_name;
}

void setModemOutputs(int fd, bool on, bool rts) {
  int lines = TIOCM_DTR | (rts || !on ? TIOCM_RTS : 0);
  // A device without modem control lines (a pseudo-terminal) refuses; that is fine.
  (void)::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &lines);
}

}  // namespace

LinuxSerialDevice::LinuxSerialDevice(std::map<int, std::string> devicePaths,
                                     std::chrono::milliseconds reopenInterval)
    : devicePaths_(std::move(devicePaths)), reopenInterval_(reopenInterval) {}

LinuxSerialDevice::~LinuxSerialDevice() {
  detach();
}

LinuxSerialDevice::OpenResult LinuxSerialDevice::openDevice(const std::string& path) const {
  OpenResult result;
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
      const std::string group = groupOf(path);
      return fail(AttachOutcome::Missing,
                  group.empty() ? "permission denied"
                                : "permission denied (the device belongs to group '" + group +
                                      "'; add the user to that group and log in again)");
    }
    if (error == EBUSY) return fail(AttachOutcome::Busy, "in use by another program");
    if (error == ENOENT || error == ENODEV || error == ENXIO) {
      return fail(AttachOutcome::Missing, "no such device");
    }
    return fail(AttachOutcome::Missing, std::strerror(error));
  }
  if (!::isatty(fd)) return fail(AttachOutcome::Missing, "not a serial (terminal) device");
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    return fail(AttachOutcome::Busy, "in use by another program (it holds the device's lock)");
  }
  (void)::ioctl(fd, TIOCEXCL);
  result.fd = fd;
  result.outcome = AttachOutcome::Attached;
  return result;
}

void LinuxSerialDevice::configure(int fd) const {
  termios line{};
  if (::tcgetattr(fd, &line) == 0) {
    ::cfmakeraw(&line);
    // Raw, but with errors marked in the data: framing errors and breaks.
    line.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | ISTRIP | INLCR | IGNCR |
                                           ICRNL | IXON | IXOFF | IXANY);
    line.c_iflag |= INPCK | PARMRK;
    line.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    line.c_cflag |= CREAD | CLOCAL | dataBitsFlag(settings_.dataBits) |
                    parityFlags(settings_.parity) | (settings_.stopBits == 2 ? CSTOPB : 0);
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 0;
    ::cfsetispeed(&line, speedCode(settings_.speed));
    ::cfsetospeed(&line, speedCode(settings_.speed));
    ::tcsetattr(fd, TCSANOW, &line);
  }
  setModemOutputs(fd, true, settings_.rts);
}

std::string LinuxSerialDevice::deviceName(int portNumber) const {
  const auto known = devicePaths_.find(portNumber);
  return known == devicePaths_.end() ? "(none)" : known->second;
}

AttachOutcome LinuxSerialDevice::attach(int portNumber, ReceiveQueue& queue) {
  attachFailure_.clear();
  const auto known = devicePaths_.find(portNumber);
  if (known == devicePaths_.end()) {
    attachFailure_ = "no serial device stands for port " + std::to_string(portNumber);
    return AttachOutcome::Missing;
  }
  OpenResult opened = openDevice(known->second);
  if (opened.outcome != AttachOutcome::Attached) {
    attachFailure_ = opened.reason;
    return opened.outcome;
  }
  path_ = known->second;
  queue_ = &queue;
  // Reset: modem control outputs off, anything already received thrown away.
  setModemOutputs(opened.fd, false, true);
  ::tcflush(opened.fd, TCIFLUSH);
  receiver_.hold(opened.fd);
  return AttachOutcome::Attached;
}

void LinuxSerialDevice::program(const LineSettings& settings) {
  settings_ = settings;
  const bool attached = receiver_.withDescriptor([this](int fd) {
    if (fd >= 0) useDevice(fd);
    return fd >= 0;
  });
  if (attached) receiver_.start();
}

ModemLines LinuxSerialDevice::modemLines() {
  return receiver_.withDescriptor([](int fd) {
    int lines = 0;
    if (fd < 0) return ModemLines{};
    if (::ioctl(fd, TIOCMGET, &lines) != 0) {
      // No modem status lines at all (a pseudo-terminal): taken as asserted.
      return ModemLines{true, true, true};
    }
    return ModemLines{(lines & TIOCM_CTS) != 0, (lines & TIOCM_DSR) != 0, (lines & TIOCM_CD) != 0};
  });
}

void LinuxSerialDevice::detach() {
  const int fd = receiver_.stop();
  if (fd >= 0) {
    setModemOutputs(fd, false, true);
    ::close(fd);  // releases the lock as well
  }
}

void LinuxSerialDevice::awaitCharacters(ReceiveQueue& queue, int count) {
  queue.waitForCharacters(count);
}

int LinuxSerialDevice::reopen(int /*cancel*/) {
  OpenResult again = openDevice(path_);
  if (again.outcome != AttachOutcome::Attached) return -1;
  useDevice(again.fd);
  return again.fd;
}

bool LinuxSerialDevice::received(const std::uint8_t* bytes, std::size_t count) {
  marks_.feed(bytes, count,
              [this](std::uint8_t c, bool lineError) { queue_->receive(c, lineError); });
  return true;
}

bool LinuxSerialDevice::serviced(int fd) {
  checkCounters(fd);
  return true;
}

void LinuxSerialDevice::useDevice(int fd) {
  configure(fd);
  marks_ = MarkParser{};
  counters_.reset();
  countersMissing_ = false;
  checkCounters(fd);
}

void LinuxSerialDevice::checkCounters(int fd) {
  if (countersMissing_ || fd < 0) return;
  serial_icounter_struct now{};
  if (::ioctl(fd, TIOCGICOUNT, &now) != 0) {
    // Many drivers (and every pseudo-terminal) have no counters: stop asking.
    countersMissing_ = errno == ENOTTY || errno == EINVAL;
    return;
  }
  const Counters current{now.overrun, now.buf_overrun};
  if (counters_ && (current.overrun != counters_->overrun ||
                    current.bufferOverrun != counters_->bufferOverrun)) {
    queue_->reportLineError();
  }
  counters_ = current;
}

}  // namespace rocof
