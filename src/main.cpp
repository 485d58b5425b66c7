#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/command_line.h"
#include "control/journal_recorder.h"
#include "control/program.h"
#include "demo/demo_relay.h"
#include "platform/journal_folder.h"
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
  // The journal's folder, when asked for, is claimed first: one that cannot
  // be used ends the run before the screen is taken.
  SystemClock clock;
  std::optional<LinuxJournalFolder> folder;
  std::optional<Journal> journal;
  std::optional<JournalRecorder> recorder;
  if (line.logFolder) {
    folder.emplace(*line.logFolder);
    journal.emplace(*folder, clock,
                    JournalSettings{line.logEverySeconds * 1000LL, line.logBufferRows});
    if (const std::string problem = journal->open(); !problem.empty()) {
      std::cerr << name << ": " << problem << "\n";
      return 1;
    }
    recorder.emplace(*journal, name + " " + ROCOF_VERSION);
  }
  // The terminal is checked before anything else is started or opened.
  NcursesTerminal terminal;
  if (const std::string problem = terminal.start(); !problem.empty()) {
    std::cerr << name << ": " << problem << "\n";
    return 1;
  }
  std::string failure;
  int status = 0;
  LossReport losses;
  // What the run leaves on standard error; the cursor stands at the start of
  // the row below the picture.
  const auto reportEnd = [&] {
    if (!failure.empty()) std::cerr << name << ": " << failure << "\n";
    if (losses.any()) {
      // A record with holes must not look like success.
      std::cerr << name << ": journal " << *line.logFolder << ": " << describeLosses(losses)
                << "\n";
      if (status == 0) status = 1;
    }
    return status;
  };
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
    Program program(*serial, terminal, clock, recorder ? *recorder : Recorder::none());
    SignalWatcher signals(program.breakRequest(),
                          {.resized = [&terminal] { terminal.noteResize(); },
                           .continued = [&terminal] { terminal.noteContinued(); },
                           .wake = [&program] { program.wake(); }},
                          STDOUT_FILENO);
    status = program.run();
    failure = program.openFailure();
    if (journal) losses = journal->finish();
    // A disk that never answers holds the journal's writer: end without it.
    if (losses.stuck) std::_Exit(reportEnd());
  }
  return reportEnd();
}
