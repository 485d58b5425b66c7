#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/real.h"

namespace rocof {

// An analog channel of a disturbance record: its id and unit in the
// configuration, and how a value becomes the whole number the data file
// holds (value = scale x code). `picture` rounds the value as the screen
// does, with room for every code the data file can hold.
struct AnalogChannel {
  std::string_view id;
  std::string_view unit;
  std::string_view scaleText;  // the scale factor as the configuration writes it
  std::string_view picture;    // the rounding: the screen's decimals
  int codesPerStep;            // picture units in one step of the scale
};

// The six values of the live-values row, in their order.
inline constexpr std::array<AnalogChannel, 6> AnalogChannels{{
    {"Frequency", "Hz", "0.001", "#########.###", 1},
    {"Vector shift limit", "deg", "0.01", "#########.##", 1},
    {"Vector shift tripped", "deg", "0.01", "#########.##", 1},
    {"ROCOF limit", "Hz/s", "0.05", "#########.##", 5},
    {"ROCOF present", "Hz/s", "0.05", "#########.##", 5},
    {"ROCOF tripped", "Hz/s", "0.05", "#########.##", 5},
}};

// The status channels: the vector-shift trip and the R.O.C.O.F. trip.
inline constexpr std::array<std::string_view, 2> StatusChannels{{"Vector trip", "ROCOF trip"}};

// The codes an ASCII data file holds for an analog sample, and the one that
// stands for a value that is missing or does not fit.
inline constexpr std::int32_t LowestCode = -99999;
inline constexpr std::int32_t HighestCode = 99998;
inline constexpr std::int32_t MissingCode = 99999;

// The code of a value on a channel: the value rounded as the screen rounds
// it, in steps of the channel's scale; MissingCode for a value that is not
// finite, is not a whole number of steps, or lies outside the codes.
std::int32_t analogCode(const AnalogChannel& channel, Real value);

}  // namespace rocof
