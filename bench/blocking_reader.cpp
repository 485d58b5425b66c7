// The plainest serial terminal: it sleeps in poll() until the device has
// input, reads what is there and writes it to standard output, like the
// receive side of picocom or tio without their features. The benchmarks
// measure its CPU use and wake-ups beside the viewer's.
//
//     bench-blocking-reader DEVICE

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) {
  stopRequested = 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench-blocking-reader DEVICE\n");
    return 2;
  }
  struct sigaction stop {};
  stop.sa_handler = requestStop;
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);
  const int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "bench-blocking-reader: %s: %s\n", argv[1], std::strerror(errno));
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
  std::array<char, 4096> buffer{};
  while (stopRequested == 0) {
    pollfd input{fd, POLLIN, 0};
    if (::poll(&input, 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got <= 0) break;
    if (::write(STDOUT_FILENO, buffer.data(), static_cast<std::size_t>(got)) < 0) break;
  }
  ::close(fd);
  return 0;
}
