#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace rocof {

// What a report adds to the trend.
struct TrendSample {
  double frequency = 0;   // Hz
  double rocof = 0;       // present R.O.C.O.F., Hz/second
  double rocofLimit = 0;  // Hz/second
};

// Trip marks of a column, as bits.
inline constexpr std::uint8_t VectorShiftTripMark = 1;
inline constexpr std::uint8_t RocofTripMark = 2;

// The envelope of a value over the reports of one column.
struct ValueSpan {
  double low = 0;
  double high = 0;
  double last = 0;  // the latest report's
  bool operator==(const ValueSpan&) const = default;
};

// One column of the window: the reports whose times fall in its stretch of
// time. A column without reports has neither span.
struct TrendColumn {
  std::optional<ValueSpan> frequency;  // of the reports below the cap
  bool frequencyAtCap = false;         // a report at the cap
  std::optional<ValueSpan> rocof;
  double rocofLimit = 0;  // the latest report's
  bool gap = false;       // a report whose values did not fit the live row
  std::uint8_t trips = 0;
  bool operator==(const TrendColumn&) const = default;
};

// The latest stretch of time, cut into columns of equal length fixed on the
// clock, so that each report stays in its column as the window moves on:
// each column keeps the minimum and the maximum of the reports it covers, so
// that a spike one report long is never lost between columns. The newest
// column is the one of the latest thing told; a time before it (a clock set
// back) counts as the newest column's.
class TrendWindow {
 public:
  // `windowMillis` above 0, `columns` at least 1.
  TrendWindow(std::int64_t windowMillis, int columns, double frequencyCap);

  void addReport(std::int64_t millis, const TrendSample& sample);
  // A report whose values are not shown as numbers: a gap in the line.
  void addGap(std::int64_t millis);
  void addTrip(std::int64_t millis, std::uint8_t mark);

  [[nodiscard]] int columnCount() const { return columns_; }
  [[nodiscard]] std::int64_t windowMillis() const { return windowMillis_; }
  // The columns, oldest first, the newest last; all empty before anything
  // was told.
  [[nodiscard]] std::vector<TrendColumn> columns() const;
  // When the latest report came; nothing before the first.
  [[nodiscard]] std::optional<std::int64_t> latestReport() const { return latestReport_; }
  [[nodiscard]] std::optional<TrendSample> latestSample() const { return latestSample_; }

 private:
  TrendColumn& columnAt(std::int64_t millis);
  [[nodiscard]] std::int64_t stretchOf(std::int64_t millis) const;

  std::int64_t windowMillis_;
  int columns_;
  double frequencyCap_;
  // The stretches that hold something, oldest first, with their numbers.
  std::deque<std::pair<std::int64_t, TrendColumn>> kept_;
  std::optional<std::int64_t> latestReport_;
  std::optional<TrendSample> latestSample_;
};

}  // namespace rocof
