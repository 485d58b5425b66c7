#include "trend/trend_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace rocof {
namespace {

// A window of 10 seconds in 10 columns: one column a second.
constexpr std::int64_t Window = 10000;
constexpr int Columns = 10;
constexpr double Cap = 99;

TrendSample at(double frequency, double rocof = 0.1, double limit = 0.5) {
  return {frequency, rocof, limit};
}

TEST(TrendWindow, ManyReportsInAColumnKeepItsMinimumMaximumAndLast) {
  TrendWindow window(Window, Columns, Cap);
  // Thirty reports a second for three seconds; one spike one report long
  // in the middle second.
  for (int k = 0; k < 90; ++k) {
    const double frequency = k == 45 ? 51.5 : 50.0 + 0.001 * (k % 30);
    window.addReport(1000 + k * 1000 / 30, at(frequency, 0.05 * (k % 3)));
  }
  const std::vector<TrendColumn> columns = window.columns();
  ASSERT_EQ(columns.size(), 10U);
  // The newest column is the last; the two before it are the earlier seconds.
  for (std::size_t i = 0; i < 7; ++i) EXPECT_FALSE(columns[i].frequency) << i;
  ASSERT_TRUE(columns[7].frequency && columns[8].frequency && columns[9].frequency);
  EXPECT_DOUBLE_EQ(columns[7].frequency->low, 50.0);
  EXPECT_DOUBLE_EQ(columns[7].frequency->high, 50.029);
  EXPECT_DOUBLE_EQ(columns[8].frequency->high, 51.5);  // the spike is not lost
  EXPECT_DOUBLE_EQ(columns[9].frequency->last, 50.029);
  EXPECT_DOUBLE_EQ(columns[8].rocof->low, 0.0);
  EXPECT_DOUBLE_EQ(columns[8].rocof->high, 0.1);
  EXPECT_EQ(window.latestReport(), 1000 + 89 * 1000 / 30);
}

TEST(TrendWindow, FewerReportsThanColumnsLeaveColumnsEmptyBetweenThem) {
  TrendWindow window(Window, Columns, Cap);
  window.addReport(0, at(50.0));
  window.addReport(4000, at(50.2));
  window.addReport(9000, at(49.8));
  const std::vector<TrendColumn> columns = window.columns();
  std::vector<std::optional<double>> shown;
  for (const TrendColumn& column : columns) {
    shown.push_back(column.frequency ? std::optional(column.frequency->last) : std::nullopt);
  }
  const std::vector<std::optional<double>> expected{
      50.0,         std::nullopt, std::nullopt, std::nullopt, 50.2,
      std::nullopt, std::nullopt, std::nullopt, std::nullopt, 49.8};
  EXPECT_EQ(shown, expected);
}

TEST(TrendWindow, OldColumnsLeaveAsTheWindowMovesOn) {
  TrendWindow window(Window, Columns, Cap);
  window.addReport(0, at(50.0));
  window.addReport(9999, at(50.1));
  EXPECT_TRUE(window.columns().front().frequency);
  window.addReport(10000, at(50.2));  // the first report's column is gone
  std::vector<TrendColumn> columns = window.columns();
  EXPECT_FALSE(columns.front().frequency);
  EXPECT_DOUBLE_EQ(columns[8].frequency->last, 50.1);
  EXPECT_DOUBLE_EQ(columns[9].frequency->last, 50.2);
  // After a long silence only the newest report is left.
  window.addReport(500000, at(49.0));
  columns = window.columns();
  for (std::size_t i = 0; i + 1 < columns.size(); ++i) EXPECT_FALSE(columns[i].frequency) << i;
  EXPECT_DOUBLE_EQ(columns.back().frequency->last, 49.0);
}

TEST(TrendWindow, AClockSetBackCountsAsTheNewestColumn) {
  TrendWindow window(Window, Columns, Cap);
  window.addReport(5000, at(50.0));
  window.addReport(1000, at(50.3));
  const std::vector<TrendColumn> columns = window.columns();
  EXPECT_DOUBLE_EQ(columns.back().frequency->high, 50.3);
  EXPECT_FALSE(columns[5].frequency);
}

TEST(TrendWindow, CapGapsAndTripsAreKeptApartFromTheValues) {
  TrendWindow window(Window, Columns, Cap);
  window.addReport(1000, at(50.0));
  window.addReport(1100, at(99.0));  // at the cap: not a value of the scale
  window.addGap(2000);
  window.addTrip(3000, VectorShiftTripMark);
  window.addTrip(3100, RocofTripMark);
  window.addReport(3200, at(50.0, 1.2));
  const std::vector<TrendColumn> columns = window.columns();
  const TrendColumn& capped = columns[7];
  EXPECT_TRUE(capped.frequencyAtCap);
  EXPECT_DOUBLE_EQ(capped.frequency->high, 50.0);
  EXPECT_TRUE(columns[8].gap);
  EXPECT_FALSE(columns[8].frequency);
  EXPECT_FALSE(columns[8].rocof);
  EXPECT_EQ(columns[9].trips, VectorShiftTripMark | RocofTripMark);
  EXPECT_DOUBLE_EQ(columns[9].rocof->high, 1.2);
}

TEST(TrendWindow, TimesBeforeNineteenSeventyKeepWholeColumns) {
  TrendWindow window(Window, Columns, Cap);
  window.addReport(-1500, at(50.0));
  window.addReport(-600, at(50.1));
  const std::vector<TrendColumn> columns = window.columns();
  EXPECT_DOUBLE_EQ(columns[8].frequency->last, 50.0);
  EXPECT_DOUBLE_EQ(columns[9].frequency->last, 50.1);
}

}  // namespace
}  // namespace rocof
