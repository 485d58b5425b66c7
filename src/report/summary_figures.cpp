#include "report/summary_figures.h"

#include <cmath>

namespace rocof {
namespace {

bool outside(double frequency, double nominal) {
  return frequency < nominal - 0.5 || frequency > nominal + 0.5;
}

}  // namespace

void SummaryFigures::add(const ValueSample& sample, bool joinsPrevious) {
  const double frequency = sample.values[Frequency];
  const double rocof = sample.values[RocofPresent];
  if (previous_ && joinsPrevious) {
    const std::int64_t covered = sample.unixMs - previous_->unixMs;
    coveredMs_ += covered;
    if (outside(previous_->values[Frequency], 50)) outside50Ms_ += covered;
    if (outside(previous_->values[Frequency], 60)) outside60Ms_ += covered;
  }
  if (count_ == 0 || frequency < least_) {
    least_ = frequency;
    leastMs_ = sample.unixMs;
  }
  if (count_ == 0 || frequency > greatest_) {
    greatest_ = frequency;
    greatestMs_ = sample.unixMs;
  }
  if (count_ == 0 || std::fabs(rocof) > std::fabs(largestRocof_)) {
    largestRocof_ = rocof;
    largestRocofMs_ = sample.unixMs;
  }
  sum_ += frequency;
  ++count_;
  previous_ = sample;
}

std::int64_t SummaryFigures::outsideBandMs() const {
  return nominalFrequency() == 60 ? outside60Ms_ : outside50Ms_;
}

}  // namespace rocof
