#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace rocof {

// A series of values over a period, kept as one column per unit of the
// plot's width: the first, least, greatest and last value that fell in the
// column. A day or a month of values costs the same memory and the same
// drawing as a minute, and a short swing still shows as the column's extent.
//
// A column knows whether its first value goes on from the previous value
// drawn: not when the line was broken (the port lost, a new run) or when more
// than `gapMs` passed between the two, so that a gap is drawn as a gap.
class Envelope {
 public:
  struct Column {
    bool filled = false;
    bool joinsPrevious = false;
    double first = 0, least = 0, greatest = 0, last = 0;
  };

  Envelope(std::int64_t fromMs, std::int64_t toMs, int columns, std::int64_t gapMs);

  // A value at `unixMs`, the values in time order; one outside the period is
  // left out, and the line does not go on from it.
  void add(std::int64_t unixMs, double value);
  // The next value starts a new line.
  void breakLine() { joinNext_ = false; }

  const std::vector<Column>& columns() const { return columns_; }
  // The least and greatest value of all columns; none when all are empty.
  std::optional<std::pair<double, double>> range() const;
  // The column of an instant of the period.
  int columnOf(std::int64_t unixMs) const;

 private:
  std::int64_t fromMs_;
  std::int64_t toMs_;
  std::int64_t gapMs_;
  std::vector<Column> columns_;
  bool joinNext_ = false;
  std::int64_t lastMs_ = 0;
};

}  // namespace rocof
