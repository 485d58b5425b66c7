#include "platform/linux_serial_device.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "link/receive_queue.h"
#include "link/receive_tap.h"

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
    : devicePaths_(std::move(devicePaths)),
      reopenIntervalMs_(static_cast<int>(reopenInterval.count())) {}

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
  std::lock_guard lock(fdMutex_);
  fd_ = opened.fd;
  // Reset: modem control outputs off, anything already received thrown away.
  setModemOutputs(fd_, false, true);
  ::tcflush(fd_, TCIFLUSH);
  return AttachOutcome::Attached;
}

void LinuxSerialDevice::program(const LineSettings& settings) {
  settings_ = settings;
  if (fd_ < 0) return;
  useDevice(fd_);
  if (tap_) tap_->started(settings_);
  if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe_[0] = wakePipe_[1] = -1;
  stopping_ = false;
  receiver_ = std::thread([this] { receive(); });
}

ModemLines LinuxSerialDevice::modemLines() {
  std::lock_guard lock(fdMutex_);
  int lines = 0;
  if (fd_ < 0) return ModemLines{};
  if (::ioctl(fd_, TIOCMGET, &lines) != 0) {
    // No modem status lines at all (a pseudo-terminal): taken as asserted.
    return ModemLines{true, true, true};
  }
  return ModemLines{(lines & TIOCM_CTS) != 0, (lines & TIOCM_DSR) != 0, (lines & TIOCM_CD) != 0};
}

void LinuxSerialDevice::detach() {
  stopReceiver();
  std::lock_guard lock(fdMutex_);
  if (fd_ >= 0) {
    setModemOutputs(fd_, false, true);
    ::close(fd_);  // releases the lock as well
    fd_ = -1;
  }
}

void LinuxSerialDevice::awaitCharacters(ReceiveQueue& queue, int count) {
  queue.waitForCharacters(count);
}

void LinuxSerialDevice::stopReceiver() {
  if (!receiver_.joinable()) return;
  stopping_ = true;
  const char stop = 0;
  (void)!::write(wakePipe_[1], &stop, 1);
  receiver_.join();
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
  wakePipe_[0] = wakePipe_[1] = -1;
}

bool LinuxSerialDevice::waitForWake(int timeoutMs) {
  pollfd wake{wakePipe_[0], POLLIN, 0};
  return ::poll(&wake, 1, timeoutMs) > 0 || stopping_;
}

void LinuxSerialDevice::receive() {
  while (!stopping_) {
    int fd;
    {
      std::lock_guard lock(fdMutex_);
      fd = fd_;
    }
    if (fd < 0) {
      if (waitForWake(reopenIntervalMs_)) return;
      OpenResult again = openDevice(path_);
      if (again.outcome != AttachOutcome::Attached) continue;
      useDevice(again.fd);
      ++reopens_;
      if (tap_) tap_->portBack();
      queue_->wake();  // tells the viewer's thread of the return
      continue;
    }
    std::array<pollfd, 2> watched{pollfd{fd, POLLIN, 0}, pollfd{wakePipe_[0], POLLIN, 0}};
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      loseDevice();
      continue;
    }
    if (watched[1].revents != 0) return;
    if ((watched[0].revents & POLLIN) != 0) {
      if (!readAvailable()) loseDevice();
    } else if ((watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      loseDevice();
    }
    checkCounters();
  }
}

bool LinuxSerialDevice::readAvailable() {
  std::array<std::uint8_t, 512> buffer{};
  for (;;) {
    const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
    if (got > 0) {
      TapChunk chunk(tap_);
      marks_.feed(buffer.data(), static_cast<std::size_t>(got),
                  [&](std::uint8_t c, bool lineError) {
                    queue_->receive(c, lineError);
                    chunk.add(c, lineError);
                  });
      chunk.flush();
      if (static_cast<std::size_t>(got) < buffer.size()) return true;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;  // end of file or a read error: the device went away
  }
}

void LinuxSerialDevice::useDevice(int fd) {
  configure(fd);
  {
    std::lock_guard lock(fdMutex_);
    fd_ = fd;
  }
  marks_ = MarkParser{};
  counters_.reset();
  countersMissing_ = false;
  checkCounters();
}

void LinuxSerialDevice::checkCounters() {
  if (countersMissing_ || fd_ < 0) return;
  serial_icounter_struct now{};
  if (::ioctl(fd_, TIOCGICOUNT, &now) != 0) {
    // Many drivers (and every pseudo-terminal) have no counters: stop asking.
    countersMissing_ = errno == ENOTTY || errno == EINVAL;
    return;
  }
  const Counters current{now.overrun, now.buf_overrun};
  if (counters_ && (current.overrun != counters_->overrun ||
                    current.bufferOverrun != counters_->bufferOverrun)) {
    queue_->reportLineError();
    if (tap_) tap_->lineError();
  }
  counters_ = current;
}

void LinuxSerialDevice::loseDevice() {
  {
    std::lock_guard lock(fdMutex_);
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
  }
  if (tap_) tap_->portLost();
  ++losses_;
  queue_->wake();  // tells the viewer's thread of the loss
}

}  // namespace rocof
