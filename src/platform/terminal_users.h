#pragma once

#include <optional>
#include <string>

namespace rocof {

// A terminal device as the kernel numbers it.
struct TerminalNumber {
  unsigned major = 0;
  unsigned minor = 0;
  bool operator==(const TerminalNumber&) const = default;
};

// A process whose controlling terminal a device is.
struct TerminalUser {
  int pid = 0;
  std::string command;
};

// The terminal behind an open descriptor: the real device also when it was
// opened as /dev/tty or /dev/console, where the system tells it (TIOCGDEV);
// elsewhere the device's own number. Empty when it is not a terminal.
[[nodiscard]] std::optional<TerminalNumber> terminalNumberOf(int fd);

// A terminal number as /proc/PID/stat and TIOCGDEV give it.
TerminalNumber decodeTerminalNumber(unsigned long encoded);

// Whether the terminal is the one this process runs on: the one its
// standard input, output or error is on, or its controlling terminal.
[[nodiscard]] bool isOwnTerminal(TerminalNumber terminal);

// Another process whose controlling terminal this is (a shell in a terminal
// window, a login prompt on a serial console); empty when it is no session's
// terminal.
[[nodiscard]] std::optional<TerminalUser> sessionOnTerminal(TerminalNumber terminal);

// A pseudo-terminal's device side (Unix 98 numbering, majors 136 to 143).
// Its number goes to the next program that asks for a pseudo-terminal once
// it has hung up.
[[nodiscard]] bool isPseudoTerminal(TerminalNumber terminal);

}  // namespace rocof
