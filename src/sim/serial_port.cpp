#include "sim/serial_port.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rocof::sim {
namespace {

int refuse(int fd, std::string& problem, std::string text) {
  if (fd >= 0) close(fd);
  problem = std::move(text);
  return -1;
}

}  // namespace

int openSerialPort(const std::string& path, std::string& problem) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    std::string text = "cannot open " + path + ": " + std::strerror(error);
    if (error == EACCES) text += " (the user may need to join the device's group, often dialout)";
    return refuse(-1, problem, std::move(text));
  }
  if (!isatty(fd)) return refuse(fd, problem, path + " is not a serial device");
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    return refuse(fd, problem, path + " is in use by another program");
  }

  termios settings{};
  if (tcgetattr(fd, &settings) != 0) {
    return refuse(fd, problem, "cannot read the settings of " + path + ": " + std::strerror(errno));
  }
  cfmakeraw(&settings);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CRTSCTS);
  settings.c_cflag |= CS8 | CSTOPB | CREAD | CLOCAL;
  cfsetispeed(&settings, B9600);
  cfsetospeed(&settings, B9600);
  if (tcsetattr(fd, TCSANOW, &settings) != 0) {
    return refuse(fd, problem, "cannot set up " + path + ": " + std::strerror(errno));
  }
  // A pseudo-terminal has no modem lines; a port without them sends anyway.
  int lines = TIOCM_DTR | TIOCM_RTS;
  (void)ioctl(fd, TIOCMBIS, &lines);

  // From here on a write waits until the port takes the characters.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return refuse(fd, problem, "cannot set up " + path + ": " + std::strerror(errno));
  }
  return fd;
}

}  // namespace rocof::sim
