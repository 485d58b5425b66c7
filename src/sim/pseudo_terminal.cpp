#include "sim/pseudo_terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace rocof::sim {

bool openPseudoTerminal(PseudoTerminal& terminal, std::string& problem) {
  const auto fail = [&](int fd, const char* step) {
    problem = std::string("cannot open a pseudo-terminal (") + step + "): " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  };
  const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(-1, "posix_openpt");
  if (grantpt(fd) != 0) return fail(fd, "grantpt");
  if (unlockpt(fd) != 0) return fail(fd, "unlockpt");
  std::array<char, 128> name{};
  if (ptsname_r(fd, name.data(), name.size()) != 0) return fail(fd, "ptsname");

  // Settings made through the server side are the device's settings. Raw
  // mode keeps the carriage returns as they are and echoes nothing.
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) return fail(fd, "tcgetattr");
  cfmakeraw(&settings);
  settings.c_cflag |= CS8 | CSTOPB | CREAD | CLOCAL;
  cfsetispeed(&settings, B9600);
  cfsetospeed(&settings, B9600);
  if (tcsetattr(fd, TCSANOW, &settings) != 0) return fail(fd, "tcsetattr");

  // Opening and closing the device once puts the server side into the
  // hung-up state that tells the simulator nobody is listening yet.
  const int device = open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (device < 0) return fail(fd, "open");
  close(device);

  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return fail(fd, "fcntl");
  terminal.serverFd = fd;
  terminal.devicePath = name.data();
  return true;
}

void awaitReceiverRead(const PseudoTerminal& terminal, std::atomic<bool>& stop, int limitMs) {
  // The characters not yet read wait in the device's input queue. They reach
  // it a moment after the write, so the queue must stay empty for a while.
  const int device =
      open(terminal.devicePath.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (device < 0) return;
  constexpr auto Poll = std::chrono::milliseconds(10);
  constexpr int EmptyPollsNeeded = 10;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  int emptyPolls = 0;
  while (!stop.load() && emptyPolls < EmptyPollsNeeded && std::chrono::steady_clock::now() < end) {
    int waiting = 0;
    if (ioctl(device, FIONREAD, &waiting) != 0) break;
    emptyPolls = waiting == 0 ? emptyPolls + 1 : 0;
    std::this_thread::sleep_for(Poll);
  }
  close(device);
}

}  // namespace rocof::sim
