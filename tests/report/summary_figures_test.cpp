#include "report/summary_figures.h"

#include <gtest/gtest.h>

#include <vector>

namespace rocof {
namespace {

struct Step {
  std::int64_t ms;
  double frequency;
  bool joins;
};

struct SummaryCase {
  const char* what;
  std::vector<Step> steps;
  int nominal;
  std::int64_t outsideMs;
  std::int64_t coveredMs;
};

TEST(SummaryFigures, MeasuresTheTimeOutsideTheBandOfTheNominalFrequency) {
  const std::vector<SummaryCase> cases = {
      {"50 Hz, inside throughout",
       {{0, 50.2, false}, {1000, 49.8, true}, {2000, 50, true}},
       50,
       0,
       2000},
      // A value stands for the time until the next one.
      {"50 Hz, low for two seconds",
       {{0, 50, false}, {1000, 49.4, true}, {2000, 49.49, true}, {3000, 49.5, true}},
       50,
       2000,
       3000},
      {"50 Hz, high at the last value only", {{0, 50, false}, {1000, 50.6, true}}, 50, 0, 1000},
      // A broken line counts for nothing, inside or outside.
      {"50 Hz, low before a gap",
       {{0, 49, false}, {1000, 49, true}, {60000, 50, false}, {61000, 50, true}},
       50,
       1000,
       2000},
      {"60 Hz, low for a second",
       {{0, 60, false}, {1000, 59.4, true}, {2000, 60, true}},
       60,
       1000,
       2000},
  };
  for (const SummaryCase& c : cases) {
    SummaryFigures figures;
    for (const Step& step : c.steps) {
      ValueSample sample;
      sample.unixMs = step.ms;
      sample.values[Frequency] = step.frequency;
      figures.add(sample, step.joins);
    }
    EXPECT_EQ(figures.nominalFrequency(), c.nominal) << c.what;
    EXPECT_EQ(figures.outsideBandMs(), c.outsideMs) << c.what;
    EXPECT_EQ(figures.coveredMs(), c.coveredMs) << c.what;
  }
}

TEST(SummaryFigures, KeepsTheLargestRocofWithItsSign) {
  SummaryFigures figures;
  for (const auto& [ms, rocof] : std::vector<std::pair<std::int64_t, double>>{
           {0, 0.2}, {1000, -0.9}, {2000, 0.85}, {3000, 0.9}}) {
    ValueSample sample;
    sample.unixMs = ms;
    sample.values[Frequency] = 50;
    sample.values[RocofPresent] = rocof;
    figures.add(sample, ms > 0);
  }
  // The first of two of the same magnitude.
  EXPECT_EQ(figures.largestRocof(), -0.9);
  EXPECT_EQ(figures.largestRocofMs(), 1000);
}

}  // namespace
}  // namespace rocof
