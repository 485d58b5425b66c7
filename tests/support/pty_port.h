#pragma once

#include <termios.h>

#include <string>

namespace rocof::testing {

// A pseudo-terminal standing in for a serial port: the device opens `path`,
// the test holds the other end (`master`), writes the line's characters to
// it and looks at the settings the device left on the line. It starts with
// the settings a new terminal has (canonical, echoing).
struct PtyPort {
  PtyPort();
  ~PtyPort();  // hangs the line up, as an unplugged device does
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;

  // The bytes, all in one write.
  void write(const std::string& bytes) const;
  // The line's settings as they are now.
  termios settings() const;
  // Whether the line is raw: neither canonical nor echoing.
  bool raw() const;

  int master = -1;
  std::string path;
};

}  // namespace rocof::testing
