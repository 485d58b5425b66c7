#pragma once

#include "link/line_settings.h"

namespace rocof::testing {

// The relay's line as the device tests program it: 9600 baud, no parity,
// 8 data bits, 2 stop bits; the handshake lines as a port takes them.
inline LineSettings viewerSettings() {
  LineSettings settings;
  settings.speed = 9600;
  settings.parity = 'N';
  settings.dataBits = 8;
  settings.stopBits = 2;
  return settings;
}

}  // namespace rocof::testing
