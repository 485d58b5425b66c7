#pragma once

#include <chrono>

namespace rocof {

// The pause before each attempt to make a lost connection again: the first
// pause, then twice the last one after every attempt that fails and every
// connection that ends before it has stood for the first pause, up to the
// longest pause. A connection that stood that long starts the count again.
class ReconnectPause {
 public:
  using Duration = std::chrono::milliseconds;
  static constexpr Duration DefaultFirst{1000};
  static constexpr Duration DefaultLongest{30000};

  explicit ReconnectPause(Duration first = DefaultFirst, Duration longest = DefaultLongest);

  // The pause before the next attempt; the one after it is longer.
  Duration next();
  // A connection ended after standing for `stood`.
  void connectionEnded(Duration stood);

  Duration first() const { return first_; }

 private:
  Duration first_;
  Duration longest_;
  Duration coming_;
};

}  // namespace rocof
