#include "report/envelope.h"

#include <gtest/gtest.h>

#include <vector>

namespace rocof {
namespace {

using Column = Envelope::Column;

bool sameColumn(const Column& a, const Column& b) {
  return a.filled == b.filled && a.joinsPrevious == b.joinsPrevious && a.first == b.first &&
         a.least == b.least && a.greatest == b.greatest && a.last == b.last;
}

TEST(Envelope, KeepsFirstLeastGreatestAndLastOfEachColumn) {
  // Ten columns of a second each.
  Envelope envelope(0, 10000, 10, 1500);
  for (const auto& [ms, value] : std::vector<std::pair<std::int64_t, double>>{
           {0, 50}, {300, 49.2}, {600, 50.7}, {900, 50.1}, {1200, 49.9}}) {
    envelope.add(ms, value);
  }
  ASSERT_EQ(envelope.columns().size(), 10u);
  EXPECT_TRUE(sameColumn(envelope.columns()[0], Column{true, false, 50, 49.2, 50.7, 50.1}));
  EXPECT_TRUE(sameColumn(envelope.columns()[1], Column{true, true, 49.9, 49.9, 49.9, 49.9}));
  EXPECT_FALSE(envelope.columns()[2].filled);
  EXPECT_EQ(envelope.range(), (std::pair{49.2, 50.7}));
}

TEST(Envelope, JoinsAColumnToThePreviousOnlyAcrossNoGapAndNoBreak) {
  struct Step {
    std::int64_t ms;
    bool breakBefore;
    bool joins;
  };
  // Columns of 100 ms, so every value has a column of its own.
  const std::vector<Step> steps = {
      {1000, false, false},  // the first value starts the line
      {2000, false, true},   // a second later
      {3500, false, true},   // exactly the gap allowed
      {5001, false, false},  // a millisecond more
      {6000, true, false},   // the port was lost in between
      {7000, false, true},
  };
  Envelope envelope(0, 10000, 100, 1500);
  for (const Step& step : steps) {
    if (step.breakBefore) envelope.breakLine();
    envelope.add(step.ms, 1);
    EXPECT_EQ(envelope.columns()[static_cast<std::size_t>(step.ms / 100)].joinsPrevious, step.joins)
        << step.ms;
  }
}

TEST(Envelope, LeavesOutValuesOutsideThePeriodAndDoesNotJoinAcrossThem) {
  Envelope envelope(10000, 20000, 10, 5000);
  envelope.add(9000, 7);  // before the period
  envelope.add(10000, 1);
  envelope.add(21000, 9);  // after it
  envelope.add(20000, 2);  // the period's last instant, in its last column
  EXPECT_EQ(envelope.range(), (std::pair{1.0, 2.0}));
  EXPECT_FALSE(envelope.columns()[0].joinsPrevious);
  EXPECT_TRUE(envelope.columns()[9].filled);
  EXPECT_FALSE(envelope.columns()[9].joinsPrevious);
}

TEST(Envelope, AMonthOfSecondsFitsItsColumns) {
  const std::int64_t month = 30LL * 86400000;
  Envelope envelope(0, month, 1000, 15000);
  EXPECT_EQ(envelope.columnOf(0), 0);
  EXPECT_EQ(envelope.columnOf(month / 2), 500);
  EXPECT_EQ(envelope.columnOf(month - 1), 999);
  EXPECT_EQ(envelope.columnOf(month), 999);
  EXPECT_FALSE(Envelope(0, 1, 5, 1).range().has_value());
}

}  // namespace
}  // namespace rocof
