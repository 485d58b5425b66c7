#pragma once

#include <cstdint>
#include <string>

namespace rocof {

// An event on its way to the broker, as a journal's events.csv row holds
// it: the numbers as their row's text (empty when the row has none).
struct OutboxEvent {
  std::uint64_t seq = 0;
  std::int64_t unixMs = 0;
  std::string event;  // "vector-trip", "start", ...
  std::string value;
  std::string frequency;
  std::string message;
  bool clockSynchronized = true;
  std::string record;  // the disturbance record a trip's row names, if any
};

}  // namespace rocof
