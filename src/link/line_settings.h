#pragma once

namespace rocof {

// How a port is programmed. The defaults are those a port takes before the
// description's fields are read.
struct LineSettings {
  int speed = 300;        // baud
  char parity = 'E';      // 'S', 'O', 'M', 'E' or 'N'
  int dataBits = 7;       // 5 to 8
  int stopBits = 2;       // 1 or 2
  bool rts = true;        // RTS asserted while open (DTR always is)
  int ctsTimeout = 1000;  // ms the CTS line may take to come up; 0: not required
  int dsrTimeout = 1000;  // ms the DSR line may take to come up; 0: not required
  int cdTimeout = 0;      // ms the carrier detect line may take; 0: not required

  bool operator==(const LineSettings&) const = default;
};

}  // namespace rocof
