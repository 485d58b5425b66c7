#pragma once

#include <cstdint>
#include <string>

#include "link/cycle_point.h"
#include "link/line_settings.h"

namespace rocof {

// Turns what the receiver took from the line into the two files of a
// capture: the characters themselves, and the timing lines beside them.
// Times are microseconds on a steady clock; the recorder appends to the
// texts it is given and keeps only the time of its last line.
class CaptureRecorder {
 public:
  // The header lines: the start time (UTC), whether the clock that gave it
  // was kept in step, the port and its settings. `startMicros` on the steady
  // clock is the instant `startUnixMicros`; the first line's delay counts
  // from the header's start, which is that instant to the millisecond.
  void start(std::int64_t startUnixMicros, bool clockSynchronized, std::int64_t startMicros,
             const std::string& port, const LineSettings& settings, std::string& timing);
  // One read's characters, arrived at `atMicros`.
  void characters(const std::uint8_t* bytes, std::size_t count, std::int64_t atMicros,
                  std::string& data, std::string& timing);
  void lineError(std::int64_t atMicros, std::string& timing);
  void portLost(std::int64_t atMicros, std::string& timing);
  void portBack(std::int64_t atMicros, std::string& timing);
  // The viewer looked at its queue at `point` when `received` characters
  // had been handed to it.
  void cycleLooked(CyclePoint point, std::uint64_t received, std::int64_t atMicros,
                   std::string& timing);

  [[nodiscard]] bool started() const { return started_; }

 private:
  [[nodiscard]] std::int64_t delayTo(std::int64_t atMicros);

  bool started_ = false;
  std::int64_t lastMicros_ = 0;
};

// "9600 8N2": the speed, then data bits, parity letter and stop bits.
[[nodiscard]] std::string lineSettingsText(const LineSettings& settings);

}  // namespace rocof
