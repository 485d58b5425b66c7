#pragma once

#include <cstdint>
#include <optional>

namespace rocof {

// Tells which events are sent late because the broker was away: those that
// happened before the connection they go out on was made. The run's own
// events before its first connection count as on time when that connection
// was made at the first attempt, since the broker was not away then, only
// not yet reached.
class LateMarker {
 public:
  // The run begins (the run's clock, milliseconds since 1970).
  explicit LateMarker(std::int64_t runStartMs) : runStartMs_(runStartMs) {}

  // An attempt to connect failed, or a connection ended.
  void away() { everAway_ = true; }
  // A connection was made at `unixMs`.
  void connected(std::int64_t unixMs) { since_ = everAway_ ? unixMs : runStartMs_; }
  // Whether an event of that time is late on the connection made last.
  bool historical(std::int64_t eventMs) const { return since_ && eventMs < *since_; }

 private:
  std::int64_t runStartMs_;
  bool everAway_ = false;
  std::optional<std::int64_t> since_;
};

}  // namespace rocof
