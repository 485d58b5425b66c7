#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "report/journal_columns.h"

namespace rocof {

// The figures of the summary, gathered value by value.
//
// Time outside the normal band is measured from each value to the next one
// on the same line: a value stands for the time until the next, unless the
// line is broken there (the port lost, a gap), where it stands for nothing.
class SummaryFigures {
 public:
  // A value in time order; `joinsPrevious` says whether it goes on the same
  // line as the value before.
  void add(const ValueSample& sample, bool joinsPrevious);
  void countTrip(const std::string& kind) { ++trips_[kind]; }

  std::uint64_t count() const { return count_; }
  double leastFrequency() const { return least_; }
  std::int64_t leastFrequencyMs() const { return leastMs_; }
  double greatestFrequency() const { return greatest_; }
  std::int64_t greatestFrequencyMs() const { return greatestMs_; }
  double meanFrequency() const { return count_ == 0 ? 0 : sum_ / static_cast<double>(count_); }
  // 50 or 60: the nominal frequency nearest the mean.
  int nominalFrequency() const { return meanFrequency() > 55 ? 60 : 50; }
  // The time outside nominal ± 0.5 Hz, and the time that values cover.
  std::int64_t outsideBandMs() const;
  std::int64_t coveredMs() const { return coveredMs_; }
  // The present R.O.C.O.F. of largest magnitude, with its sign.
  double largestRocof() const { return largestRocof_; }
  std::int64_t largestRocofMs() const { return largestRocofMs_; }
  const std::map<std::string, std::uint64_t>& trips() const { return trips_; }

 private:
  std::uint64_t count_ = 0;
  double sum_ = 0;
  double least_ = 0, greatest_ = 0;
  std::int64_t leastMs_ = 0, greatestMs_ = 0;
  double largestRocof_ = 0;
  std::int64_t largestRocofMs_ = 0;
  std::int64_t outside50Ms_ = 0, outside60Ms_ = 0, coveredMs_ = 0;
  std::optional<ValueSample> previous_;
  std::map<std::string, std::uint64_t> trips_;
};

}  // namespace rocof
