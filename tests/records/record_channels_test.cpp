// The channels' codes reproduce each value as the relay reports it and as
// the screen rounds it.

#include "records/record_channels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/real.h"
#include "numbers/picture_field.h"

namespace rocof {
namespace {

// The code times the channel's scale, written with the screen's decimals.
std::string decoded(std::int32_t code, double scale, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, code * scale);
  return text;
}

std::string trimmed(std::string text) {
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

// The frequency and the vector-shift limit over the period counts a line of
// 40 to 70 Hz gives: the code reads back as the screen's text.
TEST(RecordChannels, FrequencyAndVectorLimitCodesReadBackAsTheScreenShowsThem) {
  constexpr Wide TimeBase = 2000000;
  for (int period = 28571; period <= 50000; period += 7) {
    const Real frequency = storeReal(divide(TimeBase, static_cast<Wide>(period)));
    const std::int32_t code = analogCode(AnalogChannels[0], frequency);
    ASSERT_EQ(decoded(code, 0.001, 3), trimmed(makePictureField("##.###", frequency)))
        << "period count " << period;
    const int limitCount = period / 45 + 13;  // a limit of about 8 degrees
    const Real limit =
        storeReal(360 * divide(static_cast<Wide>(limitCount), static_cast<Wide>(period)));
    ASSERT_EQ(decoded(analogCode(AnalogChannels[1], limit), 0.01, 2),
              trimmed(makePictureField("##.##", limit)))
        << "period count " << period;
  }
}

// The three R.O.C.O.F. values are whole steps of 0.05 Hz/s: the code is the
// relay's own count of steps, over every count a field of four hex digits
// holds that the data file can take.
TEST(RecordChannels, RocofCodesAreTheRelaysCountsOfSteps) {
  for (int count = 0; count <= 65535; ++count) {
    const Real value = storeReal(static_cast<Wide>(0.05) * count);
    for (std::size_t channel = 3; channel < 6; ++channel) {
      ASSERT_EQ(analogCode(AnalogChannels[channel], value), count) << "count " << count;
    }
    if (count < 20000) {  // below 1000 Hz/s the screen shows it
      ASSERT_EQ(decoded(count, 0.05, 2), trimmed(makePictureField("###.##", value)))
          << "count " << count;
    }
  }
}

TEST(RecordChannels, WhatDoesNotFitIsMissing) {
  struct Case {
    std::size_t channel;
    Real value;
    std::int32_t code;
  };
  for (const Case& c : {
           Case{0, 99.0f, 99000},
           Case{0, 99.9991f, 99999},  // rounds to 99.999: the missing code itself
           Case{0, 99.9984f, 99998},
           Case{0, 100.0f, 99999},
           Case{0, -99.999f, -99999},
           Case{0, -100.0f, 99999},
           Case{1, 999.98f, 99998},
           Case{1, 999.99f, 99999},
           Case{2, 1e30f, 99999},
           Case{2, std::numeric_limits<Real>::infinity(), 99999},
           Case{2, -std::numeric_limits<Real>::infinity(), 99999},
           Case{3, std::numeric_limits<Real>::quiet_NaN(), 99999},
           Case{4, 0.07f, 99999},  // not a whole step of 0.05
           Case{5, 4999.9f, 99998},
           Case{5, 4999.95f, 99999},
           Case{0, 1e-30f, 0},
       }) {
    EXPECT_EQ(analogCode(AnalogChannels[c.channel], c.value), c.code)
        << AnalogChannels[c.channel].id << " " << c.value;
  }
}

}  // namespace
}  // namespace rocof
