#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "trend/dot_canvas.h"
#include "trend/steady_scale.h"
#include "trend/trend_window.h"

namespace rocof {

// The rows below the picture: row 26 stays blank, the plots begin on row 27
// and need at least 8 rows (a terminal of 34 rows).
inline constexpr int TrendFirstRow = 27;
inline constexpr int LeastTrendRows = 8;
inline constexpr int TrendColumns = 80;
// Each row: the scale's labels, the plot, the latest value.
inline constexpr int TrendLabelColumns = 7;
inline constexpr int TrendPlotCells = 64;
inline constexpr int TrendValueColumns = 9;
// The frequency the viewer shows for any higher one.
inline constexpr double TrendFrequencyCap = 99;
// A line silent this long is said to be so.
inline constexpr std::int64_t TrendSilenceMillis = 2000;
// A scale narrows after the values stayed in a smaller one this long.
inline constexpr std::int64_t TrendNarrowAfterMillis = 15000;

struct TrendSettings {
  std::int64_t windowMillis = 120000;
  Glyphs glyphs = Glyphs::Braille;
};

// The text of the window's length on the time axis: "-2 min", "-30 s".
[[nodiscard]] std::string windowLengthText(std::int64_t windowMillis);
// How long the line has been silent, for the time axis: "5 s", "2 min 05 s".
[[nodiscard]] std::string silenceText(std::int64_t millis);

// Two plots one above the other: the frequency, and the present R.O.C.O.F.
// with its limit drawn as a line; below them the time axis, from the
// window's length at the left to "now" at the right. Trips are marked in
// both plots and on the axis at their column: V for vector shift, R for
// R.O.C.O.F., * for both; on the axis not under a label or the blank beside
// it, which stay as they are. A column of reports whose values did not fit the
// live row shows %, and the line does not join across it.
class TrendPlot {
 public:
  explicit TrendPlot(const TrendSettings& settings);

  void addReport(std::int64_t millis, const TrendSample& sample);
  void addGap(std::int64_t millis) { window_.addGap(millis); }
  void addTrip(std::int64_t millis, std::uint8_t mark) { window_.addTrip(millis, mark); }

  // The rows from row 27 down when `available` rows are there (each of 80
  // characters), at `nowMillis` of the run's clock; none when fewer than
  // LeastTrendRows are.
  [[nodiscard]] std::vector<std::u32string> rows(int available, std::int64_t nowMillis);

  const TrendWindow& window() const { return window_; }

 private:
  Glyphs glyphs_;
  TrendWindow window_;
  SteadyScale frequencyScale_;
  SteadyScale rocofScale_;
  std::optional<Scale> frequencyShown_;
  std::optional<Scale> rocofShown_;
};

}  // namespace rocof
