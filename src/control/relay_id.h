#pragma once

#include <optional>
#include <string>

#include "netport/network_port.h"

namespace rocof {

// The name that stands for the relay wherever the run is told to others
// (topics, metrics' labels, records' station name): letters, digits, '.',
// '_' and '-' only, from 1 to 64 of them.
constexpr std::size_t LongestRelayId = 64;

// Why `name` cannot name a relay, or empty when it can.
[[nodiscard]] std::string relayIdProblem(const std::string& name);

// The name a run gives its relay when none is asked for: the file name of
// its device, the host of a network port, the file name of a replayed
// capture, or "demo". Characters a name may not hold become '_'.
[[nodiscard]] std::string defaultRelayId(const std::optional<std::string>& device,
                                         const std::optional<NetworkPort>& networkPort,
                                         const std::optional<std::string>& replay, bool demo);

}  // namespace rocof
