#include "publish/unsent_events.h"

namespace rocof {

std::string unsentEventsText(std::uint64_t unsent, std::optional<std::uint64_t> acknowledgedSeq) {
  if (unsent == 0) return {};
  const std::string count = std::to_string(unsent) + (unsent == 1 ? " event" : " events");
  if (!acknowledgedSeq) {
    return count + " not acknowledged by the MQTT broker, lost with the run (no --log)";
  }
  const std::uint64_t first = *acknowledgedSeq + 1;
  const std::uint64_t last = first + unsent - 1;
  return count + " not acknowledged by the MQTT broker (seq " + std::to_string(first) +
         (last != first ? " to " + std::to_string(last) : std::string()) +
         "), kept in the journal for the next run";
}

}  // namespace rocof
