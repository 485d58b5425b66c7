#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/envelope.h"

namespace rocof {

// Where a plot draws its values, in the SVG's own units.
struct PlotArea {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};

// The width of a plot's drawing in columns: an envelope for a plot has this
// many, one per unit.
inline constexpr int PlotColumns = 1000;

// A coordinate with at most one decimal and no trailing ".0": 12.25 gives
// "12.3" (to nearest), 40.0 gives "40".
std::string svgNumber(double value);

// The path text ("M x y V y L x y ...") that draws an envelope in the area,
// `least` at its bottom and `greatest` at its top: each filled column at the
// middle of its unit, from its first value through its least and greatest
// to its last, joined to the previous column only when the envelope says
// so; a value alone is a dot (a line of no length, drawn with round caps).
std::string envelopePath(const Envelope& envelope, const PlotArea& area, double least,
                         double greatest);

struct PlotSeries {
  const Envelope* envelope = nullptr;
  std::string name;
  std::string dashes;  // stroke-dasharray, empty for a solid line
  double width = 1;
};

// An instant marked on the plot: a trip, with its short label.
struct PlotMark {
  std::int64_t unixMs = 0;
  std::string label;
};

// The size of a plot: the whole SVG's, where its values go, and how many
// ticks each axis has at most. An envelope for the plot has as many columns
// as its area is wide.
struct PlotGeometry {
  double viewWidth = 0;
  double viewHeight = 0;
  PlotArea area;
  int valueTicks = 0;
  int timeTicks = 0;
};

inline constexpr PlotGeometry LargePlot{1100, 300, PlotArea{70, 30, PlotColumns, 220}, 6, 10};
// A disturbance record's few seconds, in the trip table.
inline constexpr PlotGeometry SmallPlot{430, 175, PlotArea{50, 30, 360, 110}, 4, 4};

// A whole plot as an inline <svg> element: the axes with their ticks and
// labels, the series in black with their own dashes (readable in black and
// white), a legend, and the marks as thin vertical lines with their labels.
std::string svgPlot(const std::string& title, const std::string& unit, std::int64_t fromMs,
                    std::int64_t toMs, const std::vector<PlotSeries>& series,
                    const std::vector<PlotMark>& marks, const PlotGeometry& geometry = LargePlot);

}  // namespace rocof
