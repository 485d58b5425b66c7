#pragma once

#include <string>

namespace rocof::sim {

// Opens the serial device at `path` for sending, locked against other
// programs, set to 9600 baud, 8 data bits, no parity, 2 stop bits, raw, with
// DTR and RTS asserted (where the device has modem lines). Returns the file
// descriptor, or -1 with a one-line `problem`.
int openSerialPort(const std::string& path, std::string& problem);

}  // namespace rocof::sim
