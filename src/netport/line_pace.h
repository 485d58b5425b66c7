#pragma once

#include <chrono>
#include <cstddef>

#include "link/line_settings.h"

namespace rocof {

// The most a network port hands on: what its serial line could carry, a few
// times over, with a burst of one receive queue. A serial device server
// passes the line on at the line's pace, so a stream within these bounds
// goes through untouched; a server that floods the connection is read no
// faster than this, the rest waits in the kernel and TCP holds the server
// back, so a flood costs the viewer a bounded share of a processor.
class LinePace {
 public:
  using Duration = std::chrono::microseconds;

  // How many times the line's own pace a connection may go.
  static constexpr int Headroom = 4;
  // The bytes that may come at once, after a quiet while.
  static constexpr std::size_t Burst = 256;

  // The pace for a line programmed with `settings`.
  explicit LinePace(const LineSettings& settings);

  // The line's characters a second, as its speed and framing give them.
  [[nodiscard]] static double charactersPerSecond(const LineSettings& settings);

  // How many bytes may be read at `now` (a steady clock's time).
  [[nodiscard]] std::size_t allowance(Duration now);
  // `count` bytes were read at `now`.
  void took(std::size_t count, Duration now);
  // How long from `now` until `count` bytes (at most a burst) may be read.
  Duration untilAllowed(std::size_t count, Duration now);

 private:
  void refill(Duration now);

  double bytesPerMicrosecond_;
  double allowed_ = static_cast<double>(Burst);
  Duration last_{Duration::min()};
};

}  // namespace rocof
