#pragma once

#include <atomic>
#include <string>

namespace rocof::sim {

struct PseudoTerminal {
  int serverFd = -1;       // the side the simulator writes to; non-blocking
  std::string devicePath;  // the device a receiver opens, e.g. /dev/pts/3
};

// Opens a new pseudo-terminal whose device is raw, 9600 baud, 8 data bits,
// no parity and 2 stop bits, as a serial port would be. Until a receiver
// opens the device, the server side reports a hang-up, and runSimulator
// waits. Returns false with a one-line `problem` on failure. The caller
// closes serverFd.
bool openPseudoTerminal(PseudoTerminal& terminal, std::string& problem);

// Waits, for at most `limitMs` or until `stop` is set, until a receiver of
// the device has read everything written to the server side, so that closing
// the server side does not cut the end of the stream off.
void awaitReceiverRead(const PseudoTerminal& terminal, std::atomic<bool>& stop, int limitMs);

}  // namespace rocof::sim
