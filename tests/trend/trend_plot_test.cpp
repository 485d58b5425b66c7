#include "trend/trend_plot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rocof {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The rows as text for the messages and matchers: braille as '#'.
std::vector<std::string> narrowed(const std::vector<std::u32string>& rows) {
  std::vector<std::string> text;
  for (const std::u32string& row : rows) {
    std::string line;
    for (const char32_t c : row) {
      line.push_back(c >= 0x2801 && c <= 0x28FF ? '#' : static_cast<char>(c));
    }
    text.push_back(line);
  }
  return text;
}

std::string joined(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

// The plot columns (cells) of a row.
std::string plotPart(const std::string& row) {
  return row.substr(TrendLabelColumns, TrendPlotCells);
}

// Two minutes at 30 reports a second, the frequency rising from 49.5 to
// 50.5 Hz; a vector-shift trip at 90 seconds.
TrendPlot rampPlot(Glyphs glyphs) {
  TrendPlot plot({120000, glyphs});
  for (int k = 0; k < 3600; ++k) {
    const std::int64_t millis = k * 1000 / 30;
    if (k == 2700) plot.addTrip(millis, VectorShiftTripMark);
    plot.addReport(millis, {49.5 + k / 3600.0, 0.05, 0.5});
  }
  return plot;
}

// The cell row of each plot column where a series is drawn in a plot of
// `rows` rows from `first`; -1 where nothing is.
std::vector<int> drawnRows(const std::vector<std::string>& rows, int first, int count) {
  std::vector<int> drawn(TrendPlotCells, -1);
  for (int column = 0; column < TrendPlotCells; ++column) {
    for (int row = first; row < first + count; ++row) {
      const char c =
          plotPart(rows[static_cast<std::size_t>(row)])[static_cast<std::size_t>(column)];
      if (c == '#' || c == '\'' || c == '-' || c == '_' || c == '|') {
        drawn[static_cast<std::size_t>(column)] = row - first;
        break;
      }
    }
  }
  return drawn;
}

TEST(TrendPlot, NeedsEightRowsAndFillsAllItIsGiven) {
  TrendPlot plot = rampPlot(Glyphs::Braille);
  EXPECT_TRUE(plot.rows(LeastTrendRows - 1, 120000).empty());
  for (const int available : {8, 9, 14, 40}) {
    const std::vector<std::u32string> rows = plot.rows(available, 120000);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(available));
    for (const std::u32string& row : rows) EXPECT_EQ(row.size(), 80U) << available;
  }
}

TEST(TrendPlot, ARampRisesFromLeftToRightWithItsLabelsAndLatestValue) {
  for (const Glyphs glyphs : {Glyphs::Braille, Glyphs::Ascii}) {
    TrendPlot plot = rampPlot(glyphs);
    const std::vector<std::string> rows = narrowed(plot.rows(14, 120000));
    const int plotRows = 6;
    SCOPED_TRACE(joined(rows));
    EXPECT_THAT(rows[0], StartsWith("50.600 "));
    EXPECT_THAT(rows[plotRows - 1], StartsWith("49.400 "));
    EXPECT_THAT(rows[0], HasSubstr(" 50.500"));  // the latest value, at the right
    const std::vector<int> drawn = drawnRows(rows, 0, plotRows);
    EXPECT_EQ(drawn.front(), plotRows - 1);
    EXPECT_EQ(drawn.back(), 0);
    for (std::size_t column = 1; column < drawn.size(); ++column) {
      if (drawn[column] >= 0 && drawn[column - 1] >= 0) {
        EXPECT_LE(drawn[column], drawn[column - 1]);
      }
    }
    // The time axis: the window's length and "now" under the plot.
    EXPECT_THAT(plotPart(rows[13]), StartsWith("-2 min"));
    EXPECT_EQ(plotPart(rows[13]).substr(TrendPlotCells - 3), "now");
    // The R.O.C.O.F. plot from 0, its limit and its latest value.
    EXPECT_THAT(rows[7], StartsWith("  0.55 "));
    EXPECT_THAT(rows[12], StartsWith("  0.00 "));
    EXPECT_THAT(rows[7], HasSubstr(" 0.05"));
    EXPECT_THAT(rows[8], HasSubstr(" lim 0.50"));
  }
}

TEST(TrendPlot, ATripIsMarkedInBothPlotsAndOnTheAxisAtItsColumn) {
  for (const Glyphs glyphs : {Glyphs::Braille, Glyphs::Ascii}) {
    TrendPlot plot = rampPlot(glyphs);
    plot.addTrip(119990, RocofTripMark);
    const std::vector<std::string> rows = narrowed(plot.rows(14, 120000));
    SCOPED_TRACE(joined(rows));
    // 90 of the window's 120 seconds: three quarters across.
    const std::size_t column = plotPart(rows[0]).find('V');
    ASSERT_NE(column, std::string::npos);
    EXPECT_NEAR(static_cast<double>(column), 0.75 * TrendPlotCells, 1.0);
    EXPECT_EQ(plotPart(rows[7])[column], 'V');
    EXPECT_EQ(plotPart(rows[13])[column], 'V');
    // The R.O.C.O.F. trip in the newest column, told apart.
    EXPECT_EQ(plotPart(rows[0])[TrendPlotCells - 1], 'R');
    EXPECT_EQ(plotPart(rows[7])[TrendPlotCells - 1], 'R');
  }
}

TEST(TrendPlot, TheAxisLabelsAndTheirBlanksStayWhereATripWouldBeMarked) {
  struct Case {
    std::int64_t tripMillis;
    std::size_t cell;  // where the plots mark it
    bool onAxis;
  };
  // "-2 min" takes cells 0 to 5 and "now" 61 to 63; 6 and 60 stay blank.
  const std::vector<Case> cases = {
      {10000, 5, false},  {12500, 6, false},   {14000, 7, true},
      {111000, 59, true}, {113000, 60, false}, {115000, 61, false},
  };
  for (const Glyphs glyphs : {Glyphs::Braille, Glyphs::Ascii}) {
    for (const Case& c : cases) {
      TrendPlot plot({120000, glyphs});
      for (int k = 0; k < 3600; ++k) {
        const std::int64_t millis = k * 1000 / 30;
        if (millis == c.tripMillis) plot.addTrip(millis, RocofTripMark);
        plot.addReport(millis, {50, 0.05, 0.5});
      }
      const std::vector<std::string> rows = narrowed(plot.rows(14, 120000));
      SCOPED_TRACE(joined(rows));
      ASSERT_EQ(plotPart(rows[0]).find('R'), c.cell) << c.tripMillis;
      EXPECT_EQ(plotPart(rows[7])[c.cell], 'R');
      const std::string axis = plotPart(rows[13]);
      EXPECT_EQ(axis.substr(0, 7), "-2 min ");
      EXPECT_EQ(axis.substr(TrendPlotCells - 4), " now");
      EXPECT_EQ(axis.find('R'), c.onAxis ? c.cell : std::string::npos);
    }
  }
}

TEST(TrendPlot, TheLimitIsADottedLineBehindTheValues) {
  TrendPlot plot({120000, Glyphs::Ascii});
  for (int k = 0; k < 300; ++k) plot.addReport(k * 400, {50.0, 0.0, 0.5});
  const std::vector<std::string> rows = narrowed(plot.rows(14, 120000));
  SCOPED_TRACE(joined(rows));
  // Scale 0 to 0.55 in 6 rows: 0.5 lies in the top row.
  EXPECT_EQ(plotPart(rows[7]), std::string(TrendPlotCells, '.'));
  EXPECT_EQ(plotPart(rows[12]), std::string(TrendPlotCells, '_'));
}

TEST(TrendPlot, AGapOfOverflowedReportsIsMarkedAndNotJoined) {
  TrendPlot plot({64000, Glyphs::Ascii});  // one column a second
  for (int s = 0; s < 64; ++s) {
    if (s >= 30 && s < 33) {
      plot.addGap(s * 1000);
    } else {
      plot.addReport(s * 1000, {s < 30 ? 49.9 : 50.1, 0.0, 0.5});
    }
  }
  const std::vector<std::string> rows = narrowed(plot.rows(14, 64000));
  SCOPED_TRACE(joined(rows));
  EXPECT_EQ(plotPart(rows[5]).substr(30, 3), "%%%");
  EXPECT_EQ(plotPart(rows[12]).substr(30, 3), "%%%");
  // The column after the gap does not draw a step from the value before it.
  const std::vector<int> drawn = drawnRows(rows, 0, 6);
  EXPECT_EQ(drawn[29], drawn[0]);
  EXPECT_EQ(drawn[33], drawn[63]);
  for (int row = 1; row < 5; ++row) {
    EXPECT_EQ(plotPart(rows[static_cast<std::size_t>(row)])[33], ' ') << row;
  }
}

TEST(TrendPlot, SilenceStopsThePlotAndSaysHowLongSinceTheLastReport) {
  TrendPlot plot = rampPlot(Glyphs::Braille);
  const std::vector<std::string> live = narrowed(plot.rows(14, 120000));
  EXPECT_THAT(joined(live), Not(HasSubstr("since the last report")));
  const std::vector<std::string> silent = narrowed(plot.rows(14, 120000 + 75000));
  SCOPED_TRACE(joined(silent));
  // Between the plots, which stand still, as does the time axis.
  EXPECT_THAT(silent[6], HasSubstr(" 1 min 15 s since the last report "));
  for (std::size_t row = 0; row < 14; ++row) {
    if (row != 6) {
      EXPECT_EQ(silent[row], live[row]) << row;
    }
  }
}

TEST(TrendPlot, FrequenciesAtTheCapAreDrawnAtTheTopWithTheCapsLabel) {
  TrendPlot plot({64000, Glyphs::Ascii});
  for (int s = 0; s < 64; ++s) plot.addReport(s * 1000, {s == 40 ? 99.0 : 50.0, 0.0, 0.5});
  const std::vector<std::string> rows = narrowed(plot.rows(14, 64000));
  SCOPED_TRACE(joined(rows));
  EXPECT_THAT(rows[0], StartsWith("cap 99 "));
  EXPECT_THAT(rows[5], StartsWith("49.994 "));  // the scale is the other values'
  EXPECT_EQ(plotPart(rows[0])[40], '|');
  EXPECT_THAT(rows[0], HasSubstr(" 50.000"));
}

TEST(TrendText, WindowLengthAndSilence) {
  const struct {
    std::int64_t millis;
    const char* length;
    const char* silence;
  } cases[] = {
      {30000, "-30 s", "30 s"},       {60000, "-1 min", "1 min 00 s"},
      {90000, "-90 s", "1 min 30 s"}, {3600000, "-60 min", "60 min 00 s"},
      {2500, "-2 s", "2 s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windowLengthText(c.millis), c.length);
    EXPECT_EQ(silenceText(c.millis), c.silence);
  }
}

}  // namespace
}  // namespace rocof
