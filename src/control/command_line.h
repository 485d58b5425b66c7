#pragma once

#include <optional>
#include <string>
#include <vector>

#include "netport/network_port.h"

namespace rocof {

struct CommandLine {
  enum class Action { Run, Help, Version, Usage };
  Action action = Action::Run;
  std::optional<std::string> port;         // the device that stands for "COM1:"
  std::optional<NetworkPort> networkPort;  // when the port is a URL
  bool demo = false;                       // listen to the built-in simulated relay
  std::string problem;                     // why the usage is shown, for Action::Usage
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText(const std::string& programName);

}  // namespace rocof
