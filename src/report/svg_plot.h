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

// A whole plot as an inline <svg> element: the axes with their ticks and
// labels, the series in black with their own dashes (readable in black and
// white), a legend, and the marks as thin vertical lines with their labels.
std::string svgPlot(const std::string& title, const std::string& unit, std::int64_t fromMs,
                    std::int64_t toMs, const std::vector<PlotSeries>& series,
                    const std::vector<PlotMark>& marks);

}  // namespace rocof
