#include "trend/trend_window.h"

#include <algorithm>

namespace rocof {
namespace {

void widen(std::optional<ValueSpan>& span, double value) {
  if (!span) {
    span = ValueSpan{value, value, value};
    return;
  }
  span->low = std::min(span->low, value);
  span->high = std::max(span->high, value);
  span->last = value;
}

}  // namespace

TrendWindow::TrendWindow(std::int64_t windowMillis, int columns, double frequencyCap)
    : windowMillis_(std::max<std::int64_t>(1, windowMillis)),
      columns_(std::max(1, columns)),
      frequencyCap_(frequencyCap) {}

std::int64_t TrendWindow::stretchOf(std::int64_t millis) const {
  // Floor division, so that times before 1970 (a clock far off) keep the
  // same length of stretch.
  const std::int64_t scaled = millis * columns_;
  std::int64_t stretch = scaled / windowMillis_;
  if (scaled % windowMillis_ != 0 && scaled < 0) --stretch;
  return stretch;
}

TrendColumn& TrendWindow::columnAt(std::int64_t millis) {
  const std::int64_t stretch = stretchOf(millis);
  if (kept_.empty() || stretch > kept_.back().first) {
    kept_.emplace_back(stretch, TrendColumn{});
    while (kept_.front().first <= stretch - columns_) kept_.pop_front();
  }
  return kept_.back().second;
}

void TrendWindow::addReport(std::int64_t millis, const TrendSample& sample) {
  TrendColumn& column = columnAt(millis);
  if (sample.frequency >= frequencyCap_) {
    column.frequencyAtCap = true;
  } else {
    widen(column.frequency, sample.frequency);
  }
  widen(column.rocof, sample.rocof);
  column.rocofLimit = sample.rocofLimit;
  latestReport_ = millis;
  latestSample_ = sample;
}

void TrendWindow::addGap(std::int64_t millis) {
  columnAt(millis).gap = true;
  latestReport_ = millis;
}

void TrendWindow::addTrip(std::int64_t millis, std::uint8_t mark) {
  columnAt(millis).trips |= mark;
}

std::vector<TrendColumn> TrendWindow::columns() const {
  std::vector<TrendColumn> shown(static_cast<std::size_t>(columns_));
  if (kept_.empty()) return shown;
  const std::int64_t oldest = kept_.back().first - columns_ + 1;
  for (const auto& [stretch, column] : kept_) {
    if (stretch >= oldest) shown[static_cast<std::size_t>(stretch - oldest)] = column;
  }
  return shown;
}

}  // namespace rocof
