#pragma once

#include <cstdint>

#include "common/text.h"

namespace rocof {

// What the computer's clock says of itself when a record is triggered.
struct ClockState {
  bool synchronised = false;         // a time source steers the clock
  std::int64_t maxErrorMicros = -1;  // the kernel's bound of the clock's error; < 0 unknown
  int leapSecond = 0;                // 0 none, 1 one is inserted, 2 one is deleted
  int localOffsetMinutes = 0;        // local time minus UTC
};

// The time-quality code of a record: F when the clock is not synchronised
// or its error is not known; otherwise the smallest power of ten of seconds
// that bounds the error, from 4 (1 microsecond) to B (10 s), F beyond.
// The code 0 (locked to a traceable source) is never claimed: the kernel's
// state does not say so.
char timeQualityCode(const ClockState& state);

// The offset of local time as a record's local code: "0", "+1", "-5h30".
// `minutes` must lie within a day either way.
Text localCodeText(int minutes);

// Where the clock's state comes from. Called on the program's thread once
// a trip; it must not block.
class ClockCondition {
 public:
  virtual ~ClockCondition() = default;
  virtual ClockState at(std::int64_t unixMs) = 0;
};

// The state of a clock that is not the computer's (a replayed capture's):
// the same every time, so that a record made from a capture is the same on
// every run and every machine. Not synchronised, UTC as local time.
class FixedClockCondition final : public ClockCondition {
 public:
  ClockState at(std::int64_t /*unixMs*/) override { return {}; }
};

}  // namespace rocof
