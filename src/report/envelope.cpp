#include "report/envelope.h"

#include <algorithm>

namespace rocof {

Envelope::Envelope(std::int64_t fromMs, std::int64_t toMs, int columns, std::int64_t gapMs)
    : fromMs_(fromMs),
      toMs_(std::max(toMs, fromMs + 1)),
      gapMs_(gapMs),
      columns_(static_cast<std::size_t>(std::max(columns, 1))) {}

int Envelope::columnOf(std::int64_t unixMs) const {
  const auto count = static_cast<std::int64_t>(columns_.size());
  const std::int64_t span = toMs_ - fromMs_;
  const std::int64_t column = (unixMs - fromMs_) * count / span;
  return static_cast<int>(std::clamp<std::int64_t>(column, 0, count - 1));
}

void Envelope::add(std::int64_t unixMs, double value) {
  if (unixMs < fromMs_ || unixMs > toMs_) {
    joinNext_ = false;
    return;
  }
  const bool joins = joinNext_ && unixMs - lastMs_ <= gapMs_;
  Column& column = columns_[static_cast<std::size_t>(columnOf(unixMs))];
  if (!column.filled) {
    column = Column{true, joins, value, value, value, value};
  } else {
    column.least = std::min(column.least, value);
    column.greatest = std::max(column.greatest, value);
    column.last = value;
  }
  joinNext_ = true;
  lastMs_ = unixMs;
}

std::optional<std::pair<double, double>> Envelope::range() const {
  std::optional<std::pair<double, double>> range;
  for (const Column& column : columns_) {
    if (!column.filled) continue;
    if (!range) {
      range = std::pair{column.least, column.greatest};
    } else {
      range->first = std::min(range->first, column.least);
      range->second = std::max(range->second, column.greatest);
    }
  }
  return range;
}

}  // namespace rocof
