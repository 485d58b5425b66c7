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
  // The terminal is checked before anything else is started or opened.
  NcursesTerminal terminal;
  if (const std::string problem = terminal.start(); !problem.empty()) {
    std::cerr << name << ": " << problem << "\n";
    return 1;
  }
  std::string failure;
  int status = 0;
  {
    DemoRelay demo;
    std::string port = line.port.value_or("/dev/ttyS0");
    if (line.demo) {
      if (!demo.start(failure)) {
        terminal.finish(ConsoleGrid{});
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
    Program program(*serial, terminal, clock);
    SignalWatcher signals(program.breakRequest(),
                          {.resized = [&terminal] { terminal.noteResize(); },
                           .continued = [&terminal] { terminal.noteContinued(); },
                           .wake = [&program] { program.wake(); }},
                          STDOUT_FILENO);
    status = program.run();
    failure = program.openFailure();
  }
  // The cursor stands at the start of the row below the picture.
  if (!failure.empty()) std::cerr << name << ": " << failure << "\n";
  return status;
}
