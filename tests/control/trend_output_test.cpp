#include "control/trend_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/event_stage.h"
#include "support/fixed_clock.h"

namespace rocof {
namespace {

// Rows below the picture kept in memory, with each show counted.
class MemoryExtraRows final : public ExtraRows {
 public:
  int available = 14;
  bool braille = true;
  std::vector<std::vector<std::u32string>> shows;

  int extraRows() const override { return available; }
  bool showsBraille() const override { return braille; }
  void showExtraRows(const std::vector<std::u32string>& rows) override { shows.push_back(rows); }
};

struct TrendRun {
  MemoryExtraRows rows;
  testing::FixedClock clock;
  std::int64_t steady = 1000;
  TrendOutput output{rows, clock, [this] { return steady; }, TrendSettings{60000, Glyphs::Braille}};
  EventStage recorder = staged(output);

  EventStage staged(TrendOutput& trend) {
    EventStage stage(clock, "rocof-viewer 9.9", {});
    stage.add(trend);
    return stage;
  }

  // One report of the run's clock, `millis` after the last on both clocks.
  void report(double frequency, std::int64_t millis = 33, double rocof = 0.1) {
    clock.unixMs += millis;
    steady += millis;
    MeasurementSet values;
    values.frequency = static_cast<Real>(frequency);
    values.rocofPresent = static_cast<Real>(rocof);
    values.rocofLimit = 0.5F;
    recorder.sampled(values);
  }
};

bool holds(const std::vector<std::u32string>& rows, char32_t character) {
  for (const std::u32string& row : rows) {
    if (row.find(character) != std::u32string::npos) return true;
  }
  return false;
}

TEST(TrendOutput, DrawsAtMostFourTimesASecondAndOnlyWhatChanged) {
  TrendRun run;
  for (int k = 0; k < 300; ++k) run.report(50.0 + 0.001 * (k % 20));  // ten seconds
  EXPECT_GE(run.rows.shows.size(), 30U);
  EXPECT_LE(run.rows.shows.size(), 41U);
  // Idle, what the last report changed is shown; then the same rows are
  // not shown again.
  run.steady += 300;
  run.recorder.idle();
  const std::size_t before = run.rows.shows.size();
  for (int k = 0; k < 10; ++k) {
    run.steady += 300;
    run.recorder.idle();
  }
  EXPECT_EQ(run.rows.shows.size(), before);
}

TEST(TrendOutput, ReportsThatDoNotFitTheLiveRowAreAGapAndTripsAMark) {
  TrendRun run;
  run.report(50.0, 1000);
  run.report(50.0, 1000, 12.5);  // "#.##" holds no 12.5: "%" on the live row
  run.recorder.tripped(TripRecord{TripKind::Rocof, 0.8F, 50.0F, "R.O.C.O.F. Trip"});
  run.report(50.0, 1000);
  ASSERT_FALSE(run.rows.shows.empty());
  EXPECT_TRUE(holds(run.rows.shows.back(), U'%'));
  EXPECT_TRUE(holds(run.rows.shows.back(), U'R'));
  EXPECT_TRUE(fitsLiveRow("#.##", 9.99F));
  EXPECT_FALSE(fitsLiveRow("#.##", 10.0F));
}

TEST(TrendOutput, FollowsTheTerminalsRowsAndItsCharacters) {
  TrendRun run;
  run.rows.available = 0;
  run.report(50.0, 300);
  EXPECT_TRUE(run.rows.shows.empty());
  // A new size is drawn at the wake-up that tells of it, due or not.
  run.rows.available = 9;
  run.steady += 10;
  run.recorder.idle();
  ASSERT_EQ(run.rows.shows.size(), 1U);
  EXPECT_EQ(run.rows.shows.back().size(), 9U);
  // Too few rows again: the rows are cleared.
  run.rows.available = 7;
  run.steady += 10;
  run.recorder.idle();
  ASSERT_EQ(run.rows.shows.size(), 2U);
  EXPECT_TRUE(run.rows.shows.back().empty());
  run.steady += 10;
  run.recorder.idle();
  EXPECT_EQ(run.rows.shows.size(), 2U);

  // A terminal without braille gets ASCII, whatever was asked for.
  MemoryExtraRows ascii;
  ascii.braille = false;
  testing::FixedClock clock;
  TrendOutput output(
      ascii, clock, [] { return 0; }, TrendSettings{60000, Glyphs::Braille});
  EventStage recorder(clock, "rocof-viewer 9.9", {});
  recorder.add(output);
  MeasurementSet values;
  values.frequency = 50.0F;
  recorder.sampled(values);
  ASSERT_EQ(ascii.shows.size(), 1U);
  for (const std::u32string& row : ascii.shows.back()) {
    for (const char32_t c : row) EXPECT_LT(c, 128U);
  }
}

TEST(TrendOutput, SilenceIsToldWhenTheProgramIsIdleAnyway) {
  TrendRun run;
  run.report(50.0, 300);
  run.clock.unixMs += 5000;
  run.steady += 5000;
  run.recorder.idle();
  const std::u32string between = run.rows.shows.back()[6];
  EXPECT_NE(between.find(U"5 s since the last report"), std::u32string::npos);
}

}  // namespace
}  // namespace rocof
