#include "netport/line_pace.h"

#include <gtest/gtest.h>

namespace rocof {
namespace {

using std::chrono::microseconds;

LineSettings line(int speed, char parity, int dataBits, int stopBits) {
  LineSettings settings;
  settings.speed = speed;
  settings.parity = parity;
  settings.dataBits = dataBits;
  settings.stopBits = stopBits;
  return settings;
}

TEST(LinePace, CountsTheBitsOfEachCharacter) {
  struct Case {
    LineSettings settings;
    double charactersPerSecond;
  };
  const Case cases[] = {
      {line(9600, 'N', 8, 2), 9600.0 / 11},  // the relay's line
      {line(9600, 'N', 8, 1), 960.0},
      {line(300, 'E', 7, 2), 300.0 / 11},
      {line(19200, 'O', 8, 1), 19200.0 / 11},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(LinePace::charactersPerSecond(c.settings), c.charactersPerSecond)
        << c.settings.speed << " " << c.settings.dataBits << c.settings.parity
        << c.settings.stopBits;
  }
}

TEST(LinePace, LetsABurstThroughThenHoldsAFloodToAFewTimesTheLine) {
  // 9600 baud, 8N2: 872.7 characters a second, four times that read.
  LinePace pace(line(9600, 'N', 8, 2));
  const double perMicrosecond = 9600.0 / 11 * LinePace::Headroom / 1e6;
  microseconds now{1'000'000};
  EXPECT_EQ(pace.allowance(now), LinePace::Burst);
  pace.took(LinePace::Burst, now);
  EXPECT_EQ(pace.allowance(now), 0U);
  const auto until = pace.untilAllowed(16, now);
  EXPECT_NEAR(static_cast<double>(until.count()), 16 / perMicrosecond, 1.0);
  EXPECT_EQ(pace.allowance(now + until), 16U);

  // Reading whatever is allowed, as a flood lets it, for ten seconds: no
  // more than the line's pace times the headroom, and a burst.
  std::size_t read = 0;
  for (int step = 0; step < 10'000; ++step) {
    now += microseconds(1000);
    const std::size_t allowed = pace.allowance(now);
    pace.took(allowed, now);
    read += allowed;
  }
  EXPECT_NEAR(static_cast<double>(read), 10e6 * perMicrosecond, 16 + LinePace::Burst);
}

TEST(LinePace, AQuietLineFillsNoMoreThanOneBurst) {
  LinePace pace(line(9600, 'N', 8, 2));
  pace.took(100, microseconds(0));
  EXPECT_EQ(pace.allowance(microseconds(60'000'000)), LinePace::Burst);
  // A read beyond the allowance (the rest at the end of a connection) is
  // owed: nothing more until it is paid.
  pace.took(LinePace::Burst + 64, microseconds(60'000'000));
  EXPECT_EQ(pace.allowance(microseconds(60'000'000)), 0U);
  EXPECT_GT(pace.untilAllowed(1, microseconds(60'000'000)).count(), 64 / 0.0035);
  // Time going back (it never does on a steady clock) adds nothing.
  EXPECT_EQ(pace.allowance(microseconds(0)), 0U);
}

TEST(LinePace, AskingForMoreThanABurstWaitsForABurst) {
  LinePace pace(line(9600, 'N', 8, 2));
  pace.took(LinePace::Burst, microseconds(0));
  EXPECT_EQ(pace.untilAllowed(10'000, microseconds(0)),
            pace.untilAllowed(LinePace::Burst, microseconds(0)));
}

}  // namespace
}  // namespace rocof
