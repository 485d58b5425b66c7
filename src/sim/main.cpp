// rocof-sim: a stand-in for the loss-of-mains relay. It sends the relay's
// report stream to a serial port, a pseudo-terminal or standard output.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "sim/command_line.h"
#include "sim/pseudo_terminal.h"
#include "sim/run_simulator.h"
#include "sim/serial_port.h"
#include "sim/stop_signals.h"

namespace {

using namespace rocof::sim;

constexpr int FailureStatus = 1;
constexpr int UsageStatus = 2;

int complain(const std::string& problem) {
  std::fprintf(stderr, "rocof-sim: %s\n", problem.c_str());
  return FailureStatus;
}

// Puts /dev/null on each of standard input, output and error that is closed,
// so that no descriptor the simulator opens later takes its number (a stream
// written into a descriptor of its own would fill it and wait for ever).
// Returns whether standard output was closed.
bool fillClosedStandardDescriptors() {
  bool outputClosed = false;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) outputClosed = true;
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
  return outputClosed;
}

int serve(const CommandLine& line, bool outputClosed) {
  if (outputClosed && line.destination != Destination::SerialPort) {
    return complain("standard output is closed: nothing could be sent or named");
  }
  std::atomic<bool>& stop = installStopSignals();
  std::string problem;
  int status = 0;
  int copy = -1;
  if (!line.copyPath.empty()) {
    copy = open(line.copyPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (copy < 0) return complain("cannot write " + line.copyPath + ": " + std::strerror(errno));
  }
  switch (line.destination) {
    case Destination::StandardOutput:
      status = runSimulator(line.options, STDOUT_FILENO, stop, &problem, copy);
      break;
    case Destination::SerialPort: {
      const int fd = openSerialPort(line.portPath, problem);
      if (fd < 0) return complain(problem);
      status = runSimulator(line.options, fd, stop, &problem, copy);
      if (status == 0 && !stop.load()) tcdrain(fd);
      close(fd);
      break;
    }
    case Destination::PseudoTerminal: {
      PseudoTerminal terminal;
      if (!openPseudoTerminal(terminal, problem)) return complain(problem);
      std::printf("%s\n", terminal.devicePath.c_str());
      std::fflush(stdout);
      status = runSimulator(line.options, terminal.serverFd, stop, &problem, copy);
      if (status == 0) awaitReceiverRead(terminal, stop, 2000);
      close(terminal.serverFd);
      break;
    }
  }
  if (copy >= 0 && close(copy) != 0 && status == 0) {
    return complain("cannot write " + line.copyPath + ": " + std::strerror(errno));
  }
  if (status != 0) return complain(problem);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool outputClosed = fillClosedStandardDescriptors();
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const CommandLine line = parseCommandLine(arguments);
  switch (line.action) {
    case CommandLine::Action::ShowHelp:
      std::fputs(usageText().c_str(), stdout);
      return 0;
    case CommandLine::Action::ShowVersion:
      std::printf("rocof-sim %s\n", ROCOF_VERSION);
      return 0;
    case CommandLine::Action::Refuse:
      std::fprintf(stderr, "rocof-sim: %s\n%s", line.problem.c_str(), usageText().c_str());
      return UsageStatus;
    case CommandLine::Action::Run:
      break;
  }
  return serve(line, outputClosed);
}
