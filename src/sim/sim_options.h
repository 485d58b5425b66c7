#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace rocof::sim {

// The relay's line runs at 9600 baud, at most 960 characters a second; the
// simulated stream goes at that rate.
inline constexpr double LineCharactersPerSecond = 960.0;

// The relay times mains cycles with a 2 MHz time base.
inline constexpr double TimeBaseHz = 2000000.0;

// R.O.C.O.F. values are sent in steps of 0.05 Hz/second.
inline constexpr double RocofStepHzPerSecond = 0.05;

inline constexpr int FieldCount = 6;
using FieldTexts = std::array<std::string, FieldCount>;

// What the simulated relay sends, and how.
struct SimOptions {
  double frequency = 50.0;        // mains frequency, Hz
  double noise = 0.02;            // largest wander of the mains frequency, Hz
  double vectorShiftLimit = 8.0;  // degrees
  double rocofLimit = 0.5;        // Hz/second
  double tripEvery = 10.0;        // seconds from one trip to the next; 0: no trips
  std::uint64_t randomStart = 1;  // start of the model's random number sequence
  // Fixed texts sent in every report in place of the model's values.
  std::optional<FieldTexts> fixedFields;
  std::uint64_t reportLimit = 0;  // end after this many reports; 0: endless
  bool pacing = true;             // 960 characters a second, as on the line
};

}  // namespace rocof::sim
