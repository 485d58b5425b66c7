#include "report/svg_plot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rocof {
namespace {

TEST(SvgNumber, WritesAtMostOneDecimal) {
  const std::vector<std::pair<double, std::string>> cases = {
      {40, "40"},   {12.25, "12.3"}, {12.24, "12.2"}, {0.04, "0"},
      {-0.04, "0"}, {-3.5, "-3.5"},  {1070, "1070"},  {99.96, "100"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(svgNumber(value), text) << value;
}

// A plot area of 100 by 100 with ten columns of 10 units: 0 at the bottom,
// 10 at the top, so that y = 100 - 10 * value.
const PlotArea Area{0, 0, 100, 100};

TEST(EnvelopePath, DrawsAKnownSeries) {
  Envelope envelope(0, 10000, 10, 1500);
  envelope.add(500, 5);
  envelope.add(1500, 7);
  envelope.add(2500, 3);
  // A column of several values: first 4, least 1, greatest 9, last 6.
  envelope.add(3100, 4);
  envelope.add(3400, 1);
  envelope.add(3600, 9);
  envelope.add(3900, 6);
  // After a gap: a value alone, a dot.
  envelope.add(6500, 5);
  // After a break: a line of two.
  envelope.breakLine();
  envelope.add(8500, 2);
  envelope.add(9500, 2);
  EXPECT_EQ(envelopePath(envelope, Area, 0, 10),
            "M5 50L15 30L25 70L35 60V90V10V40M65 50V50M85 80L95 80");
}

TEST(EnvelopePath, IsEmptyWithoutValuesAndJoinsAcrossEmptyColumns) {
  Envelope empty(0, 10000, 10, 1500);
  EXPECT_EQ(envelopePath(empty, Area, 0, 10), "");
  // Values a second apart in columns of 100 ms: most columns are empty, the
  // line goes on across them.
  Envelope fine(0, 3000, 30, 1500);
  fine.add(0, 1);
  fine.add(1000, 2);
  fine.add(2000, 3);
  EXPECT_EQ(envelopePath(fine, PlotArea{0, 0, 30, 10}, 0, 10), "M0.5 9L10.5 8L20.5 7");
}

TEST(SvgPlot, IsOneSvgElementWithItsLinesLegendAndMarks) {
  Envelope frequency(0, 10000, PlotColumns, 1500);
  for (std::int64_t ms = 0; ms <= 10000; ms += 1000) {
    frequency.add(ms, 50 - static_cast<double>(ms) / 10000);
  }
  const std::string svg =
      svgPlot("Frequency", "Hz", 0, 10000, {PlotSeries{&frequency, "frequency <Hz>", "6 3", 1}},
              {PlotMark{5000, "V1"}, PlotMark{5001, "R2"}});
  EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  EXPECT_NE(svg.find("frequency &lt;Hz&gt;"), std::string::npos);
  EXPECT_NE(svg.find("stroke-dasharray=\"6 3\""), std::string::npos);
  EXPECT_NE(svg.find(">V1</text>"), std::string::npos);
  // A label too close to the one before is left out; its line stays.
  EXPECT_EQ(svg.find(">R2</text>"), std::string::npos);
  EXPECT_NE(svg.find("<path d=\"M570 30V250\" class=\"mark\"/>"), std::string::npos);
  EXPECT_NE(svg.find(">49.0<"), std::string::npos);
  EXPECT_EQ(svg.find("no values"), std::string::npos);

  Envelope empty(0, 10000, PlotColumns, 1500);
  EXPECT_NE(svgPlot("Frequency", "Hz", 0, 10000, {PlotSeries{&empty, "frequency", "", 1}}, {})
                .find(">no values in this time</text>"),
            std::string::npos);
}

}  // namespace
}  // namespace rocof
