#include "report/axis_ticks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rocof {
namespace {

struct AxisCase {
  double least, greatest;
  int most;
  double step;
  std::vector<std::string> labels;
};

TEST(ValueAxis, CoversTheValuesWithRoundSteps) {
  const std::vector<AxisCase> cases = {
      {49.28, 50.01, 6, 0.2, {"49.2", "49.4", "49.6", "49.8", "50.0", "50.2"}},
      {49.9, 50.1, 6, 0.05, {"49.90", "49.95", "50.00", "50.05", "50.10"}},
      {0, 0.8, 6, 0.2, {"0.0", "0.2", "0.4", "0.6", "0.8"}},
      {-0.45, 0.3, 6, 0.2, {"-0.6", "-0.4", "-0.2", "0.0", "0.2", "0.4"}},
      {0, 10.1, 6, 2, {"0", "2", "4", "6", "8", "10", "12"}},
      {0, 180, 4, 50, {"0", "50", "100", "150", "200"}},
      // One value: an axis around it.
      {50, 50, 6, 0.02, {"49.94", "49.96", "49.98", "50.00", "50.02", "50.04", "50.06"}},
      {0, 0, 6, 0.005, {"-0.010", "-0.005", "0.000", "0.005", "0.010"}},
  };
  for (const AxisCase& c : cases) {
    const ValueAxis axis = valueAxis(c.least, c.greatest, c.most);
    EXPECT_DOUBLE_EQ(axis.step, c.step) << c.least << " to " << c.greatest;
    EXPECT_EQ(axis.labels, c.labels) << c.least << " to " << c.greatest;
    EXPECT_LE(axis.least, c.least);
    EXPECT_GE(axis.greatest, c.greatest);
  }
}

// 2026-12-22T18:11:51.204Z
constexpr std::int64_t Instant = 1797963111204;

struct TimeCase {
  const char* what;
  std::int64_t fromMs, toMs;
  std::vector<std::string> times;
  std::vector<std::string> dates;
};

TEST(TimeTicks, FallOnRoundUtcTimesAndNameTheDateWhereItChanges) {
  const std::int64_t minute = 60000;
  const std::int64_t hour = 60 * minute;
  const std::vector<TimeCase> cases = {
      {"ten seconds",
       Instant,
       Instant + 10000,
       {"18:11:52", "18:11:53", "18:11:54", "18:11:55", "18:11:56", "18:11:57", "18:11:58",
        "18:11:59", "18:12:00", "18:12:01"},
       {"2026-12-22", "", "", "", "", "", "", "", "", ""}},
      {"a minute and a bit",
       Instant,
       Instant + 70000,
       {"18:12:00", "18:12:10", "18:12:20", "18:12:30", "18:12:40", "18:12:50", "18:13:00"},
       {"2026-12-22", "", "", "", "", "", ""}},
      {"over midnight",
       Instant,
       Instant + 8 * hour,
       {"19:00", "20:00", "21:00", "22:00", "23:00", "00:00", "01:00", "02:00"},
       {"2026-12-22", "", "", "", "", "2026-12-23", "", ""}},
      {"three days",
       Instant,
       Instant + 72 * hour,
       {"00:00", "12:00", "00:00", "12:00", "00:00", "12:00"},
       {"2026-12-23", "", "2026-12-24", "", "2026-12-25", ""}},
  };
  for (const TimeCase& c : cases) {
    std::vector<std::string> times;
    std::vector<std::string> dates;
    for (const TimeTick& tick : timeTicks(c.fromMs, c.toMs, 10)) {
      EXPECT_GE(tick.unixMs, c.fromMs) << c.what;
      EXPECT_LE(tick.unixMs, c.toMs) << c.what;
      times.push_back(tick.time);
      dates.push_back(tick.date);
    }
    EXPECT_EQ(times, c.times) << c.what;
    EXPECT_EQ(dates, c.dates) << c.what;
  }
}

TEST(TimeTicks, AMonthHasAFewTicksAtWeekSteps) {
  const auto ticks = timeTicks(Instant, Instant + 30LL * 86400000, 10);
  ASSERT_FALSE(ticks.empty());
  EXPECT_LE(ticks.size(), 10u);
  for (const TimeTick& tick : ticks) EXPECT_EQ(tick.time, "00:00");
}

}  // namespace
}  // namespace rocof
