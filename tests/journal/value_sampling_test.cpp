#include "journal/value_sampling.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace rocof {
namespace {

ValueRow at(std::int64_t unixMs) {
  return ValueRow{unixMs, {static_cast<Real>(unixMs), 0, 0, 0, 0, 0}};
}

struct Step {
  std::int64_t at;
  bool report;  // a report at `at`, or only a look at the time
  std::optional<std::int64_t> kept;
};

TEST(ValueSampling, KeepsTheNewestReportOfEachInterval) {
  ValueSampling sampling(1000);
  const std::vector<Step> steps = {
      {1000, true, std::nullopt},
      {1500, true, std::nullopt},
      {1999, true, std::nullopt},
      {2000, true, 1999},  // the next second begins
      {2500, false, std::nullopt},
      {3000, false, 2000},  // its second is over without another report
      {3100, false, std::nullopt},
      {5000, true, std::nullopt},
      {4000, true, 5000},  // the clock set back is another interval too
      {-1, true, 4000},    // before 1970: intervals count from it both ways
      {-1000, false, std::nullopt},
      {0, false, -1},
  };
  for (const auto& step : steps) {
    const auto kept = step.report ? sampling.offer(at(step.at)) : sampling.closeIfOver(step.at);
    ASSERT_EQ(kept.has_value(), step.kept.has_value()) << "at " << step.at;
    if (kept) {
      EXPECT_EQ(kept->unixMs, *step.kept) << "at " << step.at;
    }
  }
}

TEST(ValueSampling, GivesTheEndOfTheIntervalAsDeadline) {
  ValueSampling sampling(10000);
  EXPECT_EQ(sampling.deadline(), std::nullopt);
  static_cast<void>(sampling.offer(at(12345)));
  EXPECT_EQ(sampling.deadline(), 20000);
  ASSERT_TRUE(sampling.close());
  EXPECT_EQ(sampling.deadline(), std::nullopt);
  EXPECT_FALSE(sampling.close());
}

TEST(ValueSampling, KeepsEveryReportWithoutAnInterval) {
  ValueSampling sampling(0);
  for (const std::int64_t time : {5, 5, 6}) {
    const auto kept = sampling.offer(at(time));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->unixMs, time);
  }
  EXPECT_EQ(sampling.deadline(), std::nullopt);
  EXPECT_FALSE(sampling.closeIfOver(1000000));
}

}  // namespace
}  // namespace rocof
