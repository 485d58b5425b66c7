// The smallest viewer that waits for serial input the naive way: it asks the
// device over and over how many characters are waiting (FIONREAD) until a
// whole 62-character window is there, reads it and starts again. It decodes
// and shows nothing. The benchmarks measure its CPU use beside the viewer's,
// to show what a spinning wait costs.
//
//     bench-spinning-reader DEVICE

#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cstdio>

#include "reader_setup.h"

namespace {

constexpr int WindowLength = 62;

}  // namespace

int main(int argc, char** argv) {
  // A read a stop interrupts goes on; the loop ends at its next look.
  bench::stopOnTerminateOrInterrupt(true);
  const bench::Device device = bench::openDevice("bench-spinning-reader", argc, argv);
  if (device.fd < 0) return device.exitStatus;
  const int fd = device.fd;
  std::array<char, WindowLength> window{};
  long windows = 0;
  while (bench::stopRequested == 0) {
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
