#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/headless_terminal.h"
#include "console/throttled_terminal.h"
#include "control/command_line.h"
#include "control/journal_recorder.h"
#include "control/program.h"
#include "demo/demo_relay.h"
#include "platform/capture_writer.h"
#include "platform/journal_folder.h"
#include "platform/linux_serial_device.h"
#include "platform/ncurses_terminal.h"
#include "platform/network_serial_device.h"
#include "platform/signal_watcher.h"
#include "platform/system_clock.h"
#include "replay/replay_session.h"

namespace {

// A replay at full speed draws the screen at most this often.
constexpr int FastestDrawsPerSecond = 25;

std::int64_t steadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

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
  SystemClock systemClock;
  // A capture to replay is checked first: a capture that cannot be played
  // is the problem to tell, whatever the terminal. A replay's journal reads
  // the capture's clock.
  std::unique_ptr<ReplaySession> replay;
  if (line.replay) {
    replay =
        ReplaySession::open(*line.replay, line.fastest ? std::nullopt : std::optional(line.speed),
                            systemClock, failure);
    if (!replay) {
      std::cerr << name << ": " << failure << "\n";
      return 1;
    }
  }
  Clock& clock = replay ? replay->clock() : systemClock;
  // The journal's folder, when asked for, is claimed next: one that cannot
  // be used ends the run before the screen is taken.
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
  // The terminal is checked before anything else is started or opened. A
  // replay at full speed needs none: without a terminal on standard output
  // it draws nothing and prints its last picture at the end.
  const bool headless = line.fastest && !isatty(STDOUT_FILENO);
  NcursesTerminal screen;
  if (!headless) {
    if (const std::string problem = screen.start(); !problem.empty()) {
      std::cerr << name << ": " << problem << "\n";
      return 1;
    }
  }
  // From here on a refusal gives the terminal back first.
  const auto refuse = [&](const std::string& problem) {
    if (!headless) screen.finish(ConsoleGrid{});
    std::cerr << name << ": " << problem << "\n";
    return 1;
  };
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
      if (!demo.start(failure)) return refuse("cannot start the demo relay: " + failure);
      port = demo.devicePath();
    }
    std::unique_ptr<CaptureWriter> capture;
    if (line.capture) {
      capture = CaptureWriter::create(*line.capture, port, systemClock, failure);
      if (!capture) return refuse(failure);
    }
    std::unique_ptr<SerialDevice> portDevice;
    if (line.networkPort) {
      portDevice = std::make_unique<NetworkSerialDevice>(*line.networkPort);
    } else {
      portDevice = std::make_unique<LinuxSerialDevice>(
          std::map<int, std::string>{{1, port}, {2, "/dev/ttyS1"}});
    }
    portDevice->setReceiveTap(capture.get());
    SerialDevice& serial = replay ? replay->device() : *portDevice;

    // A replay at full speed draws at most 25 times a second.
    HeadlessTerminal nowhere;
    Terminal& drawn = headless ? static_cast<Terminal&>(nowhere) : screen;
    ThrottledTerminal throttled(drawn, FastestDrawsPerSecond, steadyMicros);
    Terminal& terminal = line.fastest ? static_cast<Terminal&>(throttled) : drawn;

    Program program(serial, terminal, clock, recorder ? *recorder : Recorder::none());
    if (replay) replay->setAtEnd([&program] { program.endRun("end of replay"); });
    SignalWatcher::Actions actions{.resized = [&screen] { screen.noteResize(); },
                                   .continued = [&screen] { screen.noteContinued(); },
                                   .wake = [&program] { program.wake(); }};
    if (headless) actions.resized = actions.continued = nullptr;
    SignalWatcher signals(program.breakRequest(), actions, headless ? -1 : STDOUT_FILENO);
    status = program.run();
    failure = program.openFailure();
    if (journal) losses = journal->finish();
    if (headless) std::cout << pictureText(nowhere.lastPicture()) << std::flush;
    if (replay && !replay->problem().empty()) {
      failure = replay->problem();
      status = 1;
    }
    if (capture) {
      if (const std::string stopped = capture->finish(); !stopped.empty()) {
        failure += (failure.empty() ? "" : "; ") + stopped;
        status = 1;
      }
    }
    // A disk that never answers holds the journal's writer: end without it.
    if (losses.stuck) std::_Exit(reportEnd());
  }
  return reportEnd();
}
