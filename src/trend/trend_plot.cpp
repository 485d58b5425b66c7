#include "trend/trend_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace rocof {
namespace {

constexpr int FrequencyDecimals = 3;
constexpr int RocofDecimals = 2;
constexpr ScaleRule FrequencyRule{0.001, 0.01, false};
constexpr ScaleRule RocofRule{0.01, 0.1, true};

int envelopeColumns(Glyphs glyphs) {
  return TrendPlotCells * (glyphs == Glyphs::Braille ? 2 : 1);
}

std::string fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::u32string widened(const std::string& text) {
  return std::u32string(text.begin(), text.end());
}

// `text` at the right of `width` columns (cut at the left when longer).
std::u32string rightAligned(const std::string& text, std::size_t width) {
  const std::u32string wide = widened(text);
  if (wide.size() >= width) return wide.substr(wide.size() - width);
  return std::u32string(width - wide.size(), U' ') + wide;
}

std::u32string leftAligned(const std::string& text, std::size_t width) {
  std::u32string wide = widened(text);
  wide.resize(width, U' ');
  return wide;
}

char32_t tripLetter(std::uint8_t trips) {
  if (trips == (VectorShiftTripMark | RocofTripMark)) return U'*';
  return trips == VectorShiftTripMark ? U'V' : U'R';
}

// What one plot shows of each column, and how.
struct Series {
  const std::optional<ValueSpan> TrendColumn::*span;
  bool capped;  // the frequency: reports at the cap are drawn at the top
};

int dotRowOf(double value, const Scale& scale, int dotRows) {
  const double part = (scale.high - value) / (scale.high - scale.low);
  const long row = std::lround(part * (dotRows - 1));
  return static_cast<int>(std::clamp<long>(row, 0, dotRows - 1));
}

void drawSeries(DotCanvas& canvas, const std::vector<TrendColumn>& columns, const Series& series,
                const Scale& scale) {
  const int dotRows = canvas.dotRows();
  const int perCell = canvas.dotColumns() / TrendPlotCells;
  std::optional<double> before;  // the last value of the column before, when it joins
  for (std::size_t x = 0; x < columns.size(); ++x) {
    const TrendColumn& column = columns[x];
    const std::optional<ValueSpan>& span = column.*series.span;
    const bool atCap = series.capped && column.frequencyAtCap;
    if (!span && !atCap) {
      if (column.gap) canvas.mark(static_cast<int>(x) / perCell, canvas.cellRows() - 1, U'%');
      before.reset();
      continue;
    }
    int top = dotRows;
    int bottom = -1;
    const auto take = [&](double value) {
      const int row = dotRowOf(value, scale, dotRows);
      top = std::min(top, row);
      bottom = std::max(bottom, row);
    };
    if (span) {
      take(span->low);
      take(span->high);
    }
    if (before) take(*before);
    if (atCap) {
      top = 0;
      bottom = std::max(bottom, 0);
    }
    for (int y = top; y <= bottom; ++y) canvas.setDot(static_cast<int>(x), y);
    if (span && !column.gap) {
      before = span->last;
    } else {
      before.reset();
    }
  }
}

}  // namespace

std::string windowLengthText(std::int64_t windowMillis) {
  const std::int64_t seconds = windowMillis / 1000;
  if (seconds % 60 == 0) return "-" + std::to_string(seconds / 60) + " min";
  return "-" + std::to_string(seconds) + " s";
}

std::string silenceText(std::int64_t millis) {
  const std::int64_t seconds = std::max<std::int64_t>(0, millis / 1000);
  if (seconds < 60) return std::to_string(seconds) + " s";
  const std::int64_t rest = seconds % 60;
  return std::to_string(seconds / 60) + " min " + (rest < 10 ? "0" : "") + std::to_string(rest) +
         " s";
}

TrendPlot::TrendPlot(const TrendSettings& settings)
    : glyphs_(settings.glyphs),
      window_(settings.windowMillis, envelopeColumns(settings.glyphs), TrendFrequencyCap),
      frequencyScale_(FrequencyRule, TrendNarrowAfterMillis),
      rocofScale_(RocofRule, TrendNarrowAfterMillis) {}

void TrendPlot::addReport(std::int64_t millis, const TrendSample& sample) {
  window_.addReport(millis, sample);
}

std::vector<std::u32string> TrendPlot::rows(int available, std::int64_t nowMillis) {
  std::vector<std::u32string> text;
  if (available < LeastTrendRows) return text;
  const std::vector<TrendColumn> columns = window_.columns();
  const std::optional<TrendSample> latest = window_.latestSample();

  // The scales follow the values of the whole window; the R.O.C.O.F.'s
  // takes in its latest limit.
  std::optional<double> frequencyLow, frequencyHigh, rocofLow, rocofHigh;
  bool capped = false;
  for (const TrendColumn& column : columns) {
    if (column.frequency) {
      frequencyLow = std::min(frequencyLow.value_or(column.frequency->low), column.frequency->low);
      frequencyHigh =
          std::max(frequencyHigh.value_or(column.frequency->high), column.frequency->high);
    }
    if (column.rocof) {
      rocofLow = std::min(rocofLow.value_or(column.rocof->low), column.rocof->low);
      rocofHigh = std::max(rocofHigh.value_or(column.rocof->high), column.rocof->high);
    }
    capped = capped || column.frequencyAtCap;
  }
  if (frequencyLow) {
    frequencyShown_ = frequencyScale_.follow(*frequencyLow, *frequencyHigh, nowMillis);
  }
  if (latest) {
    const double limit = latest->rocofLimit;
    rocofShown_ = rocofScale_.follow(std::min(rocofLow.value_or(limit), limit),
                                     std::max(rocofHigh.value_or(limit), limit), nowMillis);
  }
  const Scale frequencyScale = frequencyShown_.value_or(chooseScale(FrequencyRule, 50, 50));
  const Scale rocofScale = rocofShown_.value_or(chooseScale(RocofRule, 0, 0));

  const int plotRows = (available - 2) / 2;
  const int perCell = glyphs_ == Glyphs::Braille ? 2 : 1;
  const auto plot = [&](const Series& series, const Scale& scale, std::optional<double> line) {
    DotCanvas canvas(TrendPlotCells, plotRows, glyphs_);
    drawSeries(canvas, columns, series, scale);
    if (line && *line >= scale.low && *line <= scale.high) {
      // A dotted line at the limit's own dot row, behind the values.
      const int dotsDown = canvas.dotRows() / plotRows;
      const int dot = dotRowOf(*line, scale, canvas.dotRows());
      const char32_t dash =
          glyphs_ == Glyphs::Braille ? brailleCell(brailleDot(0, dot % dotsDown)) : U'.';
      for (int cell = 0; cell < TrendPlotCells; ++cell)
        canvas.faintMark(cell, dot / dotsDown, dash);
    }
    for (std::size_t x = 0; x < columns.size(); ++x) {
      if (columns[x].trips != 0) {
        canvas.mark(static_cast<int>(x) / perCell, 0, tripLetter(columns[x].trips));
      }
    }
    return canvas;
  };
  const auto compose = [&](const DotCanvas& canvas, int row, const std::string& label,
                           const std::string& value) {
    return rightAligned(label, TrendLabelColumns - 1) + U' ' + canvas.row(row) +
           leftAligned(value.empty() ? value : " " + value, TrendValueColumns);
  };

  const DotCanvas frequency = plot({&TrendColumn::frequency, true}, frequencyScale, std::nullopt);
  for (int row = 0; row < plotRows; ++row) {
    std::string label;
    std::string value;
    if (row == 0) label = capped ? "cap 99" : fixed(frequencyScale.high, FrequencyDecimals);
    if (row == plotRows - 1) label = fixed(frequencyScale.low, FrequencyDecimals);
    if (row == plotRows / 2 && row != 0 && row != plotRows - 1) label = "Hz";
    if (row == 0 && latest) {
      value = latest->frequency >= TrendFrequencyCap ? "cap 99"
                                                     : fixed(latest->frequency, FrequencyDecimals);
    }
    text.push_back(compose(frequency, row, label, value));
  }
  // Between the plots: how long the line has been silent, when it is.
  std::u32string between(TrendColumns, U' ');
  if (const auto last = window_.latestReport(); last && nowMillis - *last >= TrendSilenceMillis) {
    const std::u32string silence =
        widened(silenceText(nowMillis - *last) + " since the last report");
    std::copy(silence.begin(), silence.end(),
              between.begin() + TrendLabelColumns +
                  static_cast<std::ptrdiff_t>((TrendPlotCells - silence.size()) / 2));
  }
  text.push_back(between);

  const DotCanvas rocof = plot({&TrendColumn::rocof, false}, rocofScale,
                               latest ? std::optional(latest->rocofLimit) : std::nullopt);
  for (int row = 0; row < plotRows; ++row) {
    std::string label;
    std::string value;
    if (row == 0) label = fixed(rocofScale.high, RocofDecimals);
    if (row == plotRows - 1) label = fixed(rocofScale.low, RocofDecimals);
    if (row == plotRows / 2 && row != 0 && row != plotRows - 1) label = "Hz/s";
    if (row == 0 && latest) value = fixed(latest->rocof, RocofDecimals);
    if (row == 1 && latest) value = "lim " + fixed(latest->rocofLimit, RocofDecimals);
    text.push_back(compose(rocof, row, label, value));
  }

  // The time axis: the window's length, the trips, "now". The labels, and
  // the blank that keeps each apart from a mark, win over the marks: a trip
  // there is marked in the plots only.
  std::u32string axis(TrendPlotCells, U' ');
  const std::u32string length = widened(windowLengthText(window_.windowMillis()));
  const std::u32string now = U"now";
  const std::size_t firstFree = length.size() + 1;
  const std::size_t pastFree = TrendPlotCells - now.size() - 1;
  for (std::size_t x = 0; x < columns.size(); ++x) {
    const std::size_t cell = x / static_cast<std::size_t>(perCell);
    if (columns[x].trips != 0 && cell >= firstFree && cell < pastFree)
      axis[cell] = tripLetter(columns[x].trips);
  }
  std::copy(length.begin(), length.end(), axis.begin());
  std::copy(now.begin(), now.end(), axis.end() - static_cast<std::ptrdiff_t>(now.size()));
  text.push_back(std::u32string(TrendLabelColumns, U' ') + axis +
                 std::u32string(TrendValueColumns, U' '));
  while (static_cast<int>(text.size()) < available) text.emplace_back(TrendColumns, U' ');
  return text;
}

}  // namespace rocof
