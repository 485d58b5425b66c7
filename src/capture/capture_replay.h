#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "capture/timing_reader.h"

namespace rocof {

// A relay's line delivers at most 960 characters a second (9600 baud).
inline constexpr std::int64_t LineCharactersPerSecond = 960;

// One step of a replay, in the order of the capture.
struct ReplayStep {
  enum class Kind { Characters, LineError, PortLost, PortBack, Look };
  Kind kind = Kind::Characters;
  // Microseconds since the capture's start: when the characters arrived
  // (the first of them for a paced step), or when the event happened.
  std::int64_t atMicros = 0;
  // Characters: valid until the next step is taken.
  std::string_view characters;
  // The characters follow one another at the line's rate from atMicros
  // (a capture without timing); otherwise they all arrived at atMicros.
  bool paced = false;
  // Look: where the live viewer's poll cycle looked at its queue, and how
  // many characters of the capture had been received by then.
  CyclePoint point = CyclePoint::Drain;
  std::uint64_t received = 0;

  // When character `index` of the step arrived.
  [[nodiscard]] std::int64_t arrivalOf(std::size_t index) const {
    return paced ? atMicros + static_cast<std::int64_t>(index) * 1000000 / LineCharactersPerSecond
                 : atMicros;
  }
};

// Plays a capture step by step: with its timing file the chunks at their
// recorded times (characters the timing does not announce, written just
// before a hard end, follow at the line's rate); without one all characters
// at the line's rate, the first one arriving 1/960 s after the start.
// Throws CaptureError when the capture holds fewer characters than the
// timing announces.
class CaptureReplay {
 public:
  CaptureReplay(ReadSome timing, ReadSome data, std::string dataName);
  explicit CaptureReplay(ReadSome data, std::string dataName);

  [[nodiscard]] std::optional<ReplayStep> next();
  [[nodiscard]] bool timed() const { return timing_.has_value(); }
  // Characters handed out so far.
  [[nodiscard]] std::uint64_t position() const { return position_; }

 private:
  ReplayStep outputStep();
  [[nodiscard]] std::optional<ReplayStep> pacedStep();

  std::optional<TimingReader> timing_;
  ReadSome data_;
  std::string dataName_;
  std::string buffer_;
  std::int64_t clock_ = 0;  // time of the last timed line
  std::uint64_t position_ = 0;
  std::uint64_t pacedFrom_ = 0;  // characters before the paced part
  std::uint64_t pending_ = 0;    // characters of the current O line still to hand out
  bool timingDone_ = false;
};

}  // namespace rocof
