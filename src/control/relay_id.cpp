#include "control/relay_id.h"

#include <algorithm>

namespace rocof {
namespace {

bool allowedInRelayId(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

std::string fileName(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const auto slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string madeAllowed(std::string name) {
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !allowedInRelayId(c); }, '_');
  if (name.size() > LongestRelayId) name.resize(LongestRelayId);
  // "." and ".." are file names, not relays.
  if (name.empty() || name == "." || name == "..") return "relay";
  return name;
}

}  // namespace

std::string relayIdProblem(const std::string& name) {
  if (name.empty()) return "a relay id cannot be empty";
  if (name.size() > LongestRelayId) {
    return "a relay id has at most " + std::to_string(LongestRelayId) + " characters";
  }
  if (name == "." || name == "..") return "a relay id cannot be '" + name + "'";
  if (!std::all_of(name.begin(), name.end(), allowedInRelayId)) {
    return "a relay id holds only letters, digits, '.', '_' and '-' (not '" + name + "')";
  }
  return {};
}

std::string defaultRelayId(const std::optional<std::string>& device,
                           const std::optional<NetworkPort>& networkPort,
                           const std::optional<std::string>& replay, bool demo) {
  if (replay) return madeAllowed(fileName(*replay));
  if (demo) return "demo";
  if (networkPort) return madeAllowed(networkPort->host);
  return madeAllowed(fileName(device.value_or("/dev/ttyS0")));
}

}  // namespace rocof
