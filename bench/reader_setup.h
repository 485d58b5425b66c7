#pragma once

// What the benchmark's minimal readers share: a stop on SIGTERM or SIGINT,
// and the device named on the command line, opened and set raw at 9600 baud.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace bench {

inline volatile std::sig_atomic_t stopRequested = 0;

// SIGTERM and SIGINT set stopRequested. With `restartCalls` a read or other
// call the signal interrupts goes on (as std::signal sets it up); without, it
// fails with EINTR. poll() ends on the signal either way.
inline void stopOnTerminateOrInterrupt(bool restartCalls) {
  struct sigaction stop {};
  stop.sa_handler = [](int) { stopRequested = 1; };
  if (restartCalls) stop.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);
}

// The device named on a command line of one argument.
struct Device {
  int fd = -1;         // raw, 9600 baud, each read waiting for one character at least
  int exitStatus = 0;  // when fd is -1, after saying why on stderr: 2 usage, 1 the device
};

inline Device openDevice(const char* program, int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DEVICE\n", program);
    return {-1, 2};
  }
  const int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "%s: %s: %s\n", program, argv[1], std::strerror(errno));
    return {-1, 1};
  }
  termios line{};
  if (::tcgetattr(fd, &line) == 0) {
    ::cfmakeraw(&line);
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 0;
    ::cfsetispeed(&line, B9600);
    ::cfsetospeed(&line, B9600);
    ::tcsetattr(fd, TCSANOW, &line);
  }
  return {fd, 0};
}

}  // namespace bench
