#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "control/command_line.h"
#include "run/viewer_run.h"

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
  ViewerRun run(line, name, ROCOF_VERSION);
  const RunResult result = run.run();
  // A part whose thread is blocked in the system (a disk or a broker that
  // never answers) must not be waited for, nor its run destroyed.
  if (result.partsLeftRunning) std::_Exit(result.status);
  return result.status;
}
