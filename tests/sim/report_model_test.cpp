#include "sim/report_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim/stream_recording.h"

namespace rocof::sim {
namespace {

using testing::fieldValue;
using testing::recordSeconds;

SimOptions quiet(double frequency, double noise, double vectorLimit, double rocofLimit) {
  SimOptions options;
  options.frequency = frequency;
  options.noise = noise;
  options.vectorShiftLimit = vectorLimit;
  options.rocofLimit = rocofLimit;
  options.tripEvery = 0.0;
  return options;
}

TEST(ReportModel, FiftyHertzWithAnEightDegreeLimitIsTheRelaysUsualReport) {
  const auto recording = recordSeconds(quiet(50.0, 0.0, 8.0, 0.5), 1.0);
  for (const auto& report : recording.reports) {
    EXPECT_EQ(report.fields, (FieldTexts{"9C40", "0379", "0000", "000A", "0000", "0000"}));
  }
}

// What the viewer derives from the stream: the frequency within the noise of
// its setting (plus one count of jitter), the limits as set.
TEST(ReportModel, DecodedValuesMatchTheSettings) {
  const struct {
    double frequency, noise, vectorLimit, rocofLimit;
  } cases[] = {
      {50.0, 0.02, 8.0, 0.5}, {60.0, 0.05, 12.0, 1.0}, {50.0, 0.0, 8.0, 0.5},
      {16.7, 0.01, 4.5, 0.1}, {400.0, 1.0, 30.0, 2.5}, {1.0, 0.1, 180.0, 10.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.frequency << " Hz, noise " << c.noise);
    const SimOptions options = quiet(c.frequency, c.noise, c.vectorLimit, c.rocofLimit);
    const double nominalPeriod = std::round(TimeBaseHz / c.frequency);
    const double oneCount = c.frequency - TimeBaseHz / (nominalPeriod + 1.0);
    const double tolerance = c.noise + (c.noise > 0.0 ? oneCount : 0.0) + oneCount / 2.0;
    const auto recording = recordSeconds(options, 60.0);
    double lowest = 1e9;
    double highest = 0.0;
    for (const auto& report : recording.reports) {
      const double period = fieldValue(report.fields[0]);
      const double frequency = TimeBaseHz / period;
      lowest = std::min(lowest, frequency);
      highest = std::max(highest, frequency);
      ASSERT_NEAR(frequency, c.frequency, tolerance) << "at " << report.time;
      // The limit's share of this report's period, whatever the frequency.
      EXPECT_EQ(fieldValue(report.fields[1]), std::round(c.vectorLimit * period / 360.0));
      EXPECT_NEAR(360.0 * fieldValue(report.fields[1]) / period, c.vectorLimit,
                  180.0 / period + 1e-9);
      EXPECT_EQ(fieldValue(report.fields[2]), 0.0);
      EXPECT_EQ(fieldValue(report.fields[3]) * RocofStepHzPerSecond,
                std::round(c.rocofLimit / RocofStepHzPerSecond) * RocofStepHzPerSecond);
      // The wander changes the frequency by at most twice the noise a second.
      EXPECT_LE(fieldValue(report.fields[4]) * RocofStepHzPerSecond,
                2.0 * c.noise + RocofStepHzPerSecond / 2);
      EXPECT_EQ(fieldValue(report.fields[5]), 0.0);
    }
    if (c.noise > 0.0) {
      EXPECT_GT(highest - lowest, c.noise / 2) << "the frequency should wander";
    } else {
      EXPECT_EQ(lowest, highest);
    }
  }
}

TEST(ReportModel, TheSameOptionsGiveTheSameStreamAnotherRandomStartAnother) {
  SimOptions options;
  const std::string first = recordSeconds(options, 30.0).wire;
  EXPECT_EQ(recordSeconds(options, 30.0).wire, first);
  options.randomStart = 2;
  EXPECT_NE(recordSeconds(options, 30.0).wire, first);
}

TEST(ReportModel, PresentRocofFollowsTheFrequencysRateOfChange) {
  // Step through the model directly and compare field 5 with the rate seen
  // between reports of the noise-free frequency during a R.O.C.O.F. event.
  SimOptions options;
  options.noise = 0.0;
  ReportModel model(options);
  constexpr double Step = 0.02;
  double lastFrequency = TimeBaseHz / model.advance(0.0).periodCount;
  for (double time = Step; time < 12.0; time += Step) {
    const RelayReport report = model.advance(Step);
    const double frequency = TimeBaseHz / report.periodCount;
    const double rate = std::fabs(frequency - lastFrequency) / Step;
    lastFrequency = frequency;
    // One count of rounding in each period is worth about 0.06 Hz/s here.
    EXPECT_NEAR(report.rocofPresentSteps * RocofStepHzPerSecond, rate, 0.1) << "at " << time;
  }
}

}  // namespace
}  // namespace rocof::sim
