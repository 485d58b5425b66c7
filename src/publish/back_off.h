#pragma once

#include <chrono>

namespace rocof {

// The pauses between attempts to reach the broker: 1, 2, 4, 8, 16 s, then
// 30 s each, until a connection is made.
class BackOff {
 public:
  static constexpr std::chrono::seconds First{1};
  static constexpr std::chrono::seconds Longest{30};

  // The pause before the next attempt; each call doubles the next one.
  std::chrono::seconds next();
  // A connection was made: the next pause is the first again.
  void reset() { next_ = First; }

 private:
  std::chrono::seconds next_ = First;
};

}  // namespace rocof
