#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "control/command_line.h"
#include "control/program.h"
#include "demo/demo_relay.h"
#include "platform/linux_serial_device.h"
#include "platform/ncurses_terminal.h"
#include "platform/network_serial_device.h"
#include "platform/signal_watcher.h"
#include "platform/system_clock.h"

int main(int argc, char** argv) {
  using namespace rocof;
  const std::string name = "rocof-viewer";
  const CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.action) {
    case CommandLine::Action::Help:
      std::cout << usageText(name);
      return 0;
    case CommandLine::Action::Version:
      std::cout << name << " " << ROCOF_VERSION << "\n";
      return 0;
    case CommandLine::Action::Usage:
      std::cerr << name << ": " << line.problem << "\n" << usageText(name);
      return 2;
    case CommandLine::Action::Run:
      break;
  }

  SignalWatcher::blockWatchedSignals();
  std::string failure;
  {
    DemoRelay demo;
    std::string port = line.port.value_or("/dev/ttyS0");
    if (line.demo) {
      if (!demo.start(failure)) {
        std::cerr << name << ": cannot start the demo relay: " << failure << "\n";
        return 1;
      }
      port = demo.devicePath();
    }
    std::unique_ptr<SerialDevice> serial;
    if (line.networkPort) {
      serial = std::make_unique<NetworkSerialDevice>(*line.networkPort);
    } else {
      serial = std::make_unique<LinuxSerialDevice>(
          std::map<int, std::string>{{1, port}, {2, "/dev/ttyS1"}});
    }
    SystemClock clock;
    NcursesTerminal terminal;
    Program program(*serial, terminal, clock);
    SignalWatcher signals(program.breakRequest(), &terminal, [&program] { program.wake(); });
    terminal.start();
    program.run();
    failure = program.openFailure();
  }
  if (!failure.empty()) {
    // Below the picture, which stays where it is.
    std::cerr << (isatty(STDERR_FILENO) ? "\n" : "") << name << ": " << failure << "\n";
  }
  return 0;
}
