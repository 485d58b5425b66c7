#include "platform/terminal_users.h"

#include <dirent.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace rocof {
namespace {

// /dev/tty: whoever opens it gets its own controlling terminal.
constexpr TerminalNumber ControllingTerminal{5, 0};

constexpr unsigned FirstPseudoTerminalMajor = 136;
constexpr unsigned LastPseudoTerminalMajor = 143;

struct ProcessTerminal {
  std::string command;
  unsigned long terminal = 0;  // encoded; 0 for none
};

// The command name and controlling terminal of /proc/PID/stat. The name may
// hold spaces and parentheses: the fields after it start at the last ')'.
std::optional<ProcessTerminal> processTerminal(const std::string& pid) {
  std::ifstream file("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(file, line)) return std::nullopt;
  const auto open = line.find('(');
  const auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) {
    return std::nullopt;
  }
  std::istringstream rest(line.substr(close + 1));
  std::string state;
  long parent = 0, group = 0, session = 0;
  unsigned long terminal = 0;
  if (!(rest >> state >> parent >> group >> session >> terminal)) return std::nullopt;
  return ProcessTerminal{line.substr(open + 1, close - open - 1), terminal};
}

bool isNumber(const char* name) {
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name) {
    if (!std::isdigit(static_cast<unsigned char>(*name))) return false;
  }
  return true;
}

}  // namespace

TerminalNumber decodeTerminalNumber(unsigned long encoded) {
  return TerminalNumber{static_cast<unsigned>((encoded >> 8) & 0xfff),
                        static_cast<unsigned>((encoded & 0xff) | ((encoded >> 12) & 0xfff00))};
}

std::optional<TerminalNumber> terminalNumberOf(int fd) {
  if (::isatty(fd) == 0) return std::nullopt;
  unsigned int encoded = 0;
  if (::ioctl(fd, TIOCGDEV, &encoded) == 0) return decodeTerminalNumber(encoded);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return std::nullopt;
  return TerminalNumber{::major(info.st_rdev), ::minor(info.st_rdev)};
}

bool isOwnTerminal(TerminalNumber terminal) {
  // Where the system does not tell the real device behind /dev/tty (no
  // TIOCGDEV, as under qemu's user-mode emulation), /dev/tty keeps its own
  // number, and that is always the opener's own terminal.
  if (terminal == ControllingTerminal) return true;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (terminalNumberOf(fd) == terminal) return true;
  }
  const auto own = processTerminal("self");
  return own && own->terminal != 0 && decodeTerminalNumber(own->terminal) == terminal;
}

std::optional<TerminalUser> sessionOnTerminal(TerminalNumber terminal) {
  DIR* processes = ::opendir("/proc");
  if (processes == nullptr) return std::nullopt;
  const int self = ::getpid();
  std::optional<TerminalUser> found;
  while (const dirent* entry = ::readdir(processes)) {
    if (!isNumber(entry->d_name)) continue;
    const int pid = std::atoi(entry->d_name);
    if (pid == self) continue;
    const auto process = processTerminal(entry->d_name);
    if (process && process->terminal != 0 && decodeTerminalNumber(process->terminal) == terminal) {
      found = TerminalUser{pid, process->command};
      break;
    }
  }
  ::closedir(processes);
  return found;
}

bool isPseudoTerminal(TerminalNumber terminal) {
  return terminal.major >= FirstPseudoTerminalMajor && terminal.major <= LastPseudoTerminalMajor;
}

}  // namespace rocof
