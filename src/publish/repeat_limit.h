#pragma once

#include <cstdint>
#include <iterator>
#include <map>
#include <string>

namespace rocof {

// Lets the same line through at most once a minute, so that a broker that
// refuses every attempt gives one line a minute, not one per attempt.
class RepeatLimit {
 public:
  static constexpr std::int64_t QuietMs = 60000;

  // Whether `line` may be said at `nowMs` (a steady clock's milliseconds);
  // a line that may is counted as said.
  bool allows(const std::string& line, std::int64_t nowMs);

 private:
  std::map<std::string, std::int64_t> lastSaid_;
};

}  // namespace rocof
