// The smallest viewer that waits for serial input the naive way: it asks the
// device over and over how many characters are waiting (FIONREAD) until a
// whole 62-character window is there, reads it and starts again. It decodes
// and shows nothing. The benchmarks measure its CPU use beside the viewer's,
// to show what a spinning wait costs.
//
//     bench-spinning-reader DEVICE

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

constexpr int WindowLength = 62;

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) {
  stopRequested = 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench-spinning-reader DEVICE\n");
    return 2;
  }
  std::signal(SIGTERM, requestStop);
  std::signal(SIGINT, requestStop);
  const int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "bench-spinning-reader: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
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
  std::array<char, WindowLength> window{};
  long windows = 0;
  while (stopRequested == 0) {
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) != 0) break;
    if (waiting < WindowLength) continue;
    if (::read(fd, window.data(), window.size()) <= 0) break;
    ++windows;
  }
  ::close(fd);
  std::printf("%ld windows\n", windows);
  return 0;
}
