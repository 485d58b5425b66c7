#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_options.h"

namespace rocof::sim {

enum class Destination { StandardOutput, SerialPort, PseudoTerminal };

struct CommandLine {
  enum class Action { Run, ShowHelp, ShowVersion, Refuse };

  Action action = Action::Run;
  SimOptions options;
  Destination destination = Destination::StandardOutput;
  std::string portPath;  // for Destination::SerialPort
  std::string copyPath;  // also write the stream to this file; empty: no copy
  std::string problem;   // for Action::Refuse: what is wrong, one line
};

// Reads the arguments after the program name. Options take their value as
// the next argument or after "=" ("--frequency 60", "--frequency=60"); a
// next argument that starts with "--" is an option, never a value.
CommandLine parseCommandLine(const std::vector<std::string_view>& arguments);

std::string usageText();

}  // namespace rocof::sim
