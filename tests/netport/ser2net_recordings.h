#pragma once

// What ser2net 4.3 sends on its RFC 2217 port, recorded from a session
// with the viewer's own negotiation, and helpers to write bytes as hex.

#include <cstdint>
#include <sstream>
#include <string>

namespace rocof::testing {

// "ff fb 03" as the bytes it names.
inline std::string hexBytes(const std::string& text) {
  std::istringstream in(text);
  std::string bytes;
  unsigned value = 0;
  while (in >> std::hex >> value) bytes.push_back(static_cast<char>(value));
  return bytes;
}

inline std::string asHex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (!text.empty()) text += ' ';
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

namespace ser2net {

// At connect: WILL SGA, DO SGA, WILL ECHO, DONT ECHO, DO BINARY, WILL BINARY,
// DO COM-PORT; then DO SGA again and NOTIFY-MODEMSTATE 0 after the viewer's
// offers.
inline const std::string Greeting = hexBytes(
    "ff fb 03 ff fd 03 ff fb 01 ff fe 01 ff fd 00 ff fb 00 ff fd 2c"
    " ff fd 03 ff fa 2c 6b 00 ff f0");

// After the viewer's requests: NOTIFY-LINESTATE 0 and NOTIFY-MODEMSTATE 0
// (the masks were set), then the answers to SET-BAUDRATE 9600, SET-DATASIZE
// 8, SET-PARITY none and SET-STOPSIZE 2. None to SET-CONTROL or the masks:
// its device (a pseudo-terminal) has no modem lines.
inline const std::string Answers = hexBytes(
    "ff fa 2c 6a 00 ff f0 ff fa 2c 6b 00 ff f0 ff fa 2c 65 00 00 25 80 ff f0"
    " ff fa 2c 66 08 ff f0 ff fa 2c 67 01 ff f0 ff fa 2c 68 02 ff f0");

// The line's "\r9C40" 255 255 "\r": each 255 doubled.
inline const std::string DataWithTwo255 = hexBytes("0d 39 43 34 30 ff ff ff ff 0d");

// To a second client while the first holds the device: the greeting, then
// a text into the stream, then the end of the stream.
inline const std::string PortInUse =
    hexBytes("ff fb 03 ff fd 03 ff fb 01 ff fe 01 ff fd 00 ff fb 00 ff fd 2c") +
    "Port already in use\r\n";

}  // namespace ser2net

// The viewer's offers at the start of a connection: WILL BINARY, DO
// BINARY, WILL SGA, DO SGA, WILL COM-PORT.
inline const std::string ViewerOffers = hexBytes("ff fb 00 ff fd 00 ff fb 03 ff fd 03 ff fb 2c");

// The viewer's requests once the server agrees to the COM port option:
// 9600 baud, 8 data bits, no parity, 2 stop bits, DTR on, RTS on, the
// line-state mask (break, framing, parity, overrun) and the modem-state
// mask (CD, DSR, CTS).
inline const std::string ViewerRequests = hexBytes(
    "ff fa 2c 01 00 00 25 80 ff f0 ff fa 2c 02 08 ff f0 ff fa 2c 03 01 ff f0"
    " ff fa 2c 04 02 ff f0 ff fa 2c 05 08 ff f0 ff fa 2c 05 0b ff f0"
    " ff fa 2c 0a 1e ff f0 ff fa 2c 0b b0 ff f0");

}  // namespace rocof::testing
