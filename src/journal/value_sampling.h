#pragma once

#include <cstdint>
#include <optional>

#include "journal/journal_rows.h"

namespace rocof {

// Picks the value rows to keep: with an interval of 0 every sampled report,
// otherwise the newest report of each interval, the intervals counted from
// 1970-01-01 00:00:00 UTC (with 1 s, the newest report of each second).
class ValueSampling {
 public:
  explicit ValueSampling(std::int64_t intervalMs) : intervalMs_(intervalMs) {}

  // A sampled report; returns the row to keep now, if any: the report
  // itself with an interval of 0, otherwise the newest report of an
  // interval that this one shows to be over.
  [[nodiscard]] std::optional<ValueRow> offer(const ValueRow& row);
  // The waiting row, when its interval is over at `nowMs`.
  [[nodiscard]] std::optional<ValueRow> closeIfOver(std::int64_t nowMs);
  // The waiting row, its interval over or not.
  [[nodiscard]] std::optional<ValueRow> close();
  // When the interval of the waiting row ends.
  [[nodiscard]] std::optional<std::int64_t> deadline() const;
  // When the interval that holds `unixMs` ends; none without intervals.
  [[nodiscard]] std::optional<std::int64_t> intervalEnd(std::int64_t unixMs) const;

 private:
  [[nodiscard]] std::int64_t intervalOf(std::int64_t unixMs) const;

  std::int64_t intervalMs_;
  std::optional<ValueRow> waiting_;
};

}  // namespace rocof
