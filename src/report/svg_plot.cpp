#include "report/svg_plot.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "report/axis_ticks.h"
#include "report/html_text.h"

namespace rocof {
namespace {

// A mark's label is written only where it has room after the one before:
// about this much per character, and a little more.
constexpr double LabelCharacterWidth = 6;
constexpr double LabelGap = 4;

// Appends the parts in turn, without a temporary text for each join.
void add(std::string& to, std::initializer_list<std::string_view> parts) {
  for (const std::string_view part : parts) to += part;
}

double yOf(double value, const PlotArea& area, double least, double greatest) {
  return area.top + (greatest - value) / (greatest - least) * area.height;
}

}  // namespace

std::string svgNumber(double value) {
  const double rounded = std::round(value * 10) / 10;
  std::array<char, 64> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), rounded,
                                          std::chars_format::fixed, 1);
  std::string text(digits.data(), end);
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
  if (text == "-0") text = "0";
  return text;
}

std::string envelopePath(const Envelope& envelope, const PlotArea& area, double least,
                         double greatest) {
  if (!(greatest > least)) greatest = least + 1;
  const auto& columns = envelope.columns();
  const double unit = area.width / static_cast<double>(columns.size());
  std::string path;
  bool drawing = false;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Envelope::Column& column = columns[i];
    if (!column.filled) continue;
    const bool joins = drawing && column.joinsPrevious;
    const std::string x = svgNumber(area.left + (static_cast<double>(i) + 0.5) * unit);
    const std::string first = svgNumber(yOf(column.first, area, least, greatest));
    path += joins ? 'L' : 'M';
    path += x;
    path += ' ';
    path += first;
    std::string at = first;
    for (const double value : {column.least, column.greatest, column.last}) {
      const std::string y = svgNumber(yOf(value, area, least, greatest));
      if (y == at) continue;
      path += 'V';
      path += y;
      at = y;
    }
    if (!joins && at == first) {
      // Nothing drawn yet: a dot unless the next column goes on from here.
      std::size_t next = i + 1;
      while (next < columns.size() && !columns[next].filled) ++next;
      if (next == columns.size() || !columns[next].joinsPrevious) {
        path += 'V';
        path += first;
      }
    }
    drawing = true;
  }
  return path;
}

std::string svgPlot(const std::string& title, const std::string& unit, std::int64_t fromMs,
                    std::int64_t toMs, const std::vector<PlotSeries>& series,
                    const std::vector<PlotMark>& marks, const PlotGeometry& geometry) {
  const PlotArea& Area = geometry.area;
  std::optional<std::pair<double, double>> range;
  for (const PlotSeries& line : series) {
    const auto own = line.envelope->range();
    if (!own) continue;
    if (!range) {
      range = own;
    } else {
      range->first = std::min(range->first, own->first);
      range->second = std::max(range->second, own->second);
    }
  }
  const ValueAxis axis = range ? valueAxis(range->first, range->second, geometry.valueTicks)
                               : valueAxis(0, 1, geometry.valueTicks);
  const double span = static_cast<double>(std::max<std::int64_t>(toMs - fromMs, 1));
  const auto xOf = [&](std::int64_t unixMs) {
    return Area.left + static_cast<double>(unixMs - fromMs) / span * Area.width;
  };
  const double bottom = Area.top + Area.height;
  const double right = Area.left + Area.width;

  std::string svg = "<svg class=\"plot\" viewBox=\"0 0 " + svgNumber(geometry.viewWidth) + ' ' +
                    svgNumber(geometry.viewHeight) +
                    "\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" aria-label=\"" +
                    htmlText(title) + "\">\n";
  svg += "<text x=\"" + svgNumber(Area.left) + "\" y=\"16\" class=\"title\">" + htmlText(title) +
         " (" + htmlText(unit) + ")</text>\n";
  // The legend, right-aligned on the title's line.
  double legendX = right;
  for (auto line = series.rbegin(); line != series.rend(); ++line) {
    const double textWidth = 7.0 * static_cast<double>(line->name.size());
    legendX -= textWidth;
    svg += "<text x=\"" + svgNumber(legendX) + "\" y=\"16\">" + htmlText(line->name) + "</text>";
    svg += "<path d=\"M" + svgNumber(legendX - 34) + " 12H" + svgNumber(legendX - 6) +
           "\" stroke-width=\"" + svgNumber(line->width) + "\"" +
           (line->dashes.empty() ? "" : " stroke-dasharray=\"" + line->dashes + "\"") +
           " class=\"line\"/>\n";
    legendX -= 50;
  }
  // The value axis: a grid line and a label per tick.
  for (std::size_t i = 0; i < axis.ticks.size(); ++i) {
    const std::string y = svgNumber(yOf(axis.ticks[i], Area, axis.least, axis.greatest));
    add(svg, {"<path d=\"M", svgNumber(Area.left), " ", y, "H", svgNumber(right),
              "\" class=\"grid\"/><text x=\"", svgNumber(Area.left - 6), "\" y=\"", y,
              "\" dy=\"4\" text-anchor=\"end\">", axis.labels[i], "</text>\n"});
  }
  // The time axis.
  for (const TimeTick& tick : timeTicks(fromMs, toMs, geometry.timeTicks)) {
    const std::string x = svgNumber(xOf(tick.unixMs));
    add(svg, {"<path d=\"M", x, " ", svgNumber(Area.top), "V", svgNumber(bottom),
              "\" class=\"grid\"/><text x=\"", x, "\" y=\"", svgNumber(bottom + 16),
              "\" text-anchor=\"middle\">", tick.time, "</text>"});
    if (!tick.date.empty()) {
      svg += "<text x=\"" + x + "\" y=\"" + svgNumber(bottom + 30) + "\" text-anchor=\"middle\">" +
             tick.date + "</text>";
    }
    svg += '\n';
  }
  svg += "<rect x=\"" + svgNumber(Area.left) + "\" y=\"" + svgNumber(Area.top) + "\" width=\"" +
         svgNumber(Area.width) + "\" height=\"" + svgNumber(Area.height) + "\" class=\"frame\"/>\n";
  if (!range) {
    add(svg, {"<text x=\"", svgNumber(Area.left + Area.width / 2), "\" y=\"",
              svgNumber(Area.top + Area.height / 2), "\" text-anchor=\"middle\">",
              "no values in this time</text>\n"});
  }
  for (const PlotSeries& line : series) {
    const std::string path = envelopePath(*line.envelope, Area, axis.least, axis.greatest);
    if (path.empty()) continue;
    svg += "<path d=\"" + path + "\" stroke-width=\"" + svgNumber(line.width) + "\"" +
           (line.dashes.empty() ? "" : " stroke-dasharray=\"" + line.dashes + "\"") +
           " class=\"line\"/>\n";
  }
  double labelsEnd = 0;
  for (const PlotMark& mark : marks) {
    if (mark.unixMs < fromMs || mark.unixMs > toMs) continue;
    const double xValue = xOf(mark.unixMs);
    const std::string x = svgNumber(xValue);
    svg += "<path d=\"M" + x + ' ' + svgNumber(Area.top) + 'V' + svgNumber(bottom) +
           "\" class=\"mark\"/>";
    const double halfLabel = LabelCharacterWidth * static_cast<double>(mark.label.size()) / 2;
    if (xValue - halfLabel >= labelsEnd) {
      svg += "<text x=\"" + x + "\" y=\"" + svgNumber(Area.top - 3) +
             "\" text-anchor=\"middle\" class=\"mark-label\">" + htmlText(mark.label) + "</text>";
      labelsEnd = xValue + halfLabel + LabelGap;
    }
    svg += '\n';
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace rocof
