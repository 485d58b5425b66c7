#include "sim/line_pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace rocof::sim {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;
using TimePoint = LinePacer::TimePoint;

// A stream that sends all it may, every `tick`, for `length`; returns the
// characters sent.
std::uint64_t runFor(LinePacer& pacer, TimePoint& now, std::chrono::nanoseconds length,
                     milliseconds tick = milliseconds(10)) {
  std::uint64_t total = 0;
  for (const TimePoint end = now + length; now < end;) {
    now += tick;
    const std::uint64_t allowed = pacer.allowance(now);
    EXPECT_LE(allowed, LinePacer::LargestBacklog);
    pacer.sent(allowed);
    total += allowed;
  }
  return total;
}

TEST(LineCharacters, CountsWholeCharactersOfLineTimeWithoutOverflow) {
  EXPECT_EQ(lineCharacters(seconds(0)), 0u);
  EXPECT_EQ(lineCharacters(std::chrono::microseconds(1041)), 0u);
  EXPECT_EQ(lineCharacters(std::chrono::microseconds(1042)), 1u);
  EXPECT_EQ(lineCharacters(seconds(1)), 960u);
  EXPECT_EQ(lineCharacters(milliseconds(1500)), 1440u);
  EXPECT_EQ(lineCharacters(hours(24 * 365 * 100)), 960ull * 3600 * 24 * 365 * 100);
  // The longest duration there is: 9223372036.854775 seconds.
  EXPECT_EQ(lineCharacters(std::chrono::steady_clock::duration::max()), 9223372036ull * 960 + 820);
  EXPECT_EQ(lineCharacters(seconds(-5)), 0u);
}

TEST(LinePacer, SendsAtTheLinesPaceWhateverTheTick) {
  for (const int tick : {1, 3, 7, 10, 50, 100, 250}) {
    const TimePoint start{};
    TimePoint now = start;
    LinePacer pacer(now);
    const std::uint64_t sent = runFor(pacer, now, seconds(10), milliseconds(tick));
    // All that is due from the start has gone, no more: nothing is lost to
    // rounding, nothing runs ahead.
    EXPECT_EQ(sent, lineCharacters(now - start)) << tick;
    EXPECT_GE(sent, 9600u) << tick;
    EXPECT_LE(sent, 9600u + 240) << tick;
  }
}

TEST(LinePacer, AfterAPauseGoesOnAtTheLinesPace) {
  struct Pause {
    const char* what;
    std::chrono::nanoseconds step;  // the clock's jump
    std::uint64_t burst;            // what may go at once after it
  };
  const std::vector<Pause> pauses = {
      {"a busy moment", milliseconds(200), 192},
      {"just under a quarter second", milliseconds(250), 240},
      {"just over a quarter second", milliseconds(252), 0},
      {"half a second", milliseconds(500), 0},
      {"seconds", seconds(7), 0},
      {"minutes", minutes(12), 0},
      {"a night's suspend", hours(9), 0},
      {"a year", hours(24 * 365), 0},
      {"a small step back", milliseconds(-5), 0},
      {"seconds back", seconds(-3), 0},
      {"minutes back", minutes(-20), 0},
  };
  for (const Pause& pause : pauses) {
    TimePoint now = TimePoint{} + hours(1000);
    LinePacer pacer(now);
    runFor(pacer, now, seconds(1));
    now += pause.step;
    const std::uint64_t burst = pacer.allowance(now);
    pacer.sent(burst);
    EXPECT_EQ(burst, pause.burst) << pause.what;
    // Within one tick of the line's pace over the next seconds.
    const std::uint64_t next = runFor(pacer, now, seconds(2));
    EXPECT_GE(next, 1910u) << pause.what;
    EXPECT_LE(next, 1920u) << pause.what;
  }
}

TEST(LinePacer, NeverAllowsMoreThanABacklogWhateverTheClockDoes) {
  std::mt19937_64 random(17);
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<std::int64_t> small(-20, 400);
  std::uniform_int_distribution<std::int64_t> large(-3'600'000, 86'400'000);
  TimePoint now = TimePoint{} + hours(100000);
  LinePacer pacer(now);
  std::uint64_t total = 0;
  for (int step = 0; step < 100000; ++step) {
    now += milliseconds(kind(random) == 0 ? large(random) : small(random));
    const std::uint64_t allowed = pacer.allowance(now);
    ASSERT_LE(allowed, LinePacer::LargestBacklog) << step;
    // The stream sometimes takes less than it may, as a busy receiver does.
    const std::uint64_t taken = kind(random) < 3 ? allowed / 2 : allowed;
    pacer.sent(taken);
    total += taken;
  }
  EXPECT_GT(total, 0u);
}

TEST(LinePacer, ARestartBeginsWithNothingDue) {
  TimePoint now{};
  LinePacer pacer(now);
  now += seconds(3);
  pacer.restart(now);
  EXPECT_EQ(pacer.allowance(now), 0u);
  EXPECT_EQ(runFor(pacer, now, seconds(1)), 960u);
}

}  // namespace
}  // namespace rocof::sim
