#include "trend/steady_scale.h"

#include <gtest/gtest.h>

namespace rocof {
namespace {

constexpr ScaleRule Frequency{0.001, 0.01, false};
constexpr ScaleRule Rocof{0.01, 0.1, true};

struct ScaleCase {
  const char* what;
  ScaleRule rule;
  double low, high;
  double expectedLow, expectedHigh;
};

TEST(ChooseScale, LeavesHeadRoomAndRoundsTheEndsOutward) {
  const ScaleCase cases[] = {
      {"a narrow wander widened to the least span", Frequency, 49.998, 50.002, 49.994, 50.006},
      {"a ramp of a whole hertz", Frequency, 49.5, 50.5, 49.4, 50.6},
      {"a single value", Frequency, 50.0, 50.0, 49.994, 50.006},
      {"ends given the wrong way round", Frequency, 50.5, 49.5, 49.4, 50.6},
      {"R.O.C.O.F. from zero up to its limit", Rocof, 0.1, 0.5, 0.0, 0.55},
      {"R.O.C.O.F. all zero", Rocof, 0.0, 0.0, 0.0, 0.11},
  };
  for (const ScaleCase& c : cases) {
    const Scale scale = chooseScale(c.rule, c.low, c.high);
    EXPECT_NEAR(scale.low, c.expectedLow, 1e-9) << c.what;
    EXPECT_NEAR(scale.high, c.expectedHigh, 1e-9) << c.what;
    EXPECT_LE(scale.low, std::min(c.low, c.high)) << c.what;
    EXPECT_GE(scale.high, std::max(c.low, c.high)) << c.what;
  }
}

TEST(SteadyScale, WidensAtOnceWhenAValueLeavesIt) {
  SteadyScale scale(Frequency, 15000);
  const Scale first = scale.follow(49.99, 50.01, 0);
  const Scale wider = scale.follow(49.99, 50.5, 100);
  EXPECT_EQ(wider, chooseScale(Frequency, 49.99, 50.5));
  EXPECT_LE(wider.low, first.low);
  EXPECT_GT(wider.high, 50.5);
}

TEST(SteadyScale, StaysPutWhileTheValuesWanderInside) {
  SteadyScale scale(Frequency, 15000);
  const Scale first = scale.follow(49.9, 50.1, 0);
  for (int t = 1; t < 100; ++t) {
    const double wander = 0.0025 * (t % 7);
    EXPECT_EQ(scale.follow(49.91 + wander, 50.08 + wander, t * 1000), first) << t;
  }
}

TEST(SteadyScale, NarrowsOnlyAfterTheValuesStayedInASmallerRange) {
  SteadyScale scale(Frequency, 15000);
  const Scale wide = scale.follow(49.5, 50.5, 0);
  EXPECT_EQ(scale.follow(49.99, 50.01, 1000), wide);
  EXPECT_EQ(scale.follow(49.99, 50.01, 15999), wide);
  const Scale narrow = scale.follow(49.99, 50.01, 16000);
  EXPECT_EQ(narrow, chooseScale(Frequency, 49.99, 50.01));
}

TEST(SteadyScale, AWideValueMeanwhileStartsTheWaitAgain) {
  SteadyScale scale(Frequency, 15000);
  const Scale wide = scale.follow(49.5, 50.5, 0);
  EXPECT_EQ(scale.follow(49.99, 50.01, 1000), wide);
  EXPECT_EQ(scale.follow(49.6, 50.4, 10000), wide);  // not clearly smaller
  EXPECT_EQ(scale.follow(49.99, 50.01, 11000), wide);
  EXPECT_EQ(scale.follow(49.99, 50.01, 20000), wide);
  EXPECT_NE(scale.follow(49.99, 50.01, 26000), wide);
}

}  // namespace
}  // namespace rocof
