// The plainest serial terminal: it sleeps in poll() until the device has
// input, reads what is there and writes it to standard output, like the
// receive side of picocom or tio without their features. The benchmarks
// measure its CPU use and wake-ups beside the viewer's.
//
//     bench-blocking-reader DEVICE

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "reader_setup.h"

int main(int argc, char** argv) {
  // A stop interrupts the read too, as it does the poll.
  bench::stopOnTerminateOrInterrupt(false);
  const bench::Device device = bench::openDevice("bench-blocking-reader", argc, argv);
  if (device.fd < 0) return device.exitStatus;
  const int fd = device.fd;
  std::array<char, 4096> buffer{};
  while (bench::stopRequested == 0) {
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
