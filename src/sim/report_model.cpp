#include "sim/report_model.h"

#include <algorithm>
#include <cmath>

namespace rocof::sim {
namespace {

std::uint32_t roundCount(double value) {
  return static_cast<std::uint32_t>(std::max(0.0, std::round(value)));
}

std::uint32_t periodCountOf(double frequency) {
  return std::max<std::uint32_t>(1, roundCount(TimeBaseHz / frequency));
}

std::uint32_t stepsOf(double hzPerSecond) {
  return roundCount(hzPerSecond / RocofStepHzPerSecond);
}

}  // namespace

ReportModel::ReportModel(const SimOptions& options)
    : options_(options),
      schedule_(options.tripEvery),
      random_(options.randomStart),
      nominalPeriod_(periodCountOf(options.frequency)),
      rocofLimitSteps_(stepsOf(options.rocofLimit)) {
  wanderTo_ = random_.between(-options_.noise, options_.noise);
}

void ReportModel::moveWander() {
  while (time_ >= wanderStart_ + WanderSegment) {
    wanderFrom_ = wanderTo_;
    wanderTo_ = random_.between(-options_.noise, options_.noise);
    wanderStart_ += WanderSegment;
  }
}

void ReportModel::startDueTrips() {
  if (schedule_.empty()) return;
  for (TripEvent trip = schedule_.event(nextTrip_); time_ >= trip.start;
       trip = schedule_.event(++nextTrip_)) {
    if (trip.kind == TripKind::VectorShift) {
      // A jump of 1 to 5 degrees beyond the limit, to a tenth of a degree.
      const double shift = options_.vectorShiftLimit + random_.between(1.0, 5.0);
      vectorTrip_ = VectorTrip{trip.start, std::round(shift * 10.0) / 10.0};
    } else {
      // A fall at 1.5 to 2 times the limit, at least one step above it.
      const std::uint32_t steps =
          std::max(rocofLimitSteps_ + 1, roundCount(rocofLimitSteps_ * random_.between(1.5, 2.0)));
      const double rate = steps * RocofStepHzPerSecond;
      const double fall = std::min(LongestRocofFall, LargestRocofDrop * options_.frequency / rate);
      const double recoveryRate = options_.rocofLimit / 2.0;
      rocofTrip_ = RocofTrip{trip.start, steps, fall, recoveryRate, rate * fall / recoveryRate};
    }
  }
}

double ReportModel::rocofOffset() const {
  if (!rocofTrip_) return 0.0;
  const RocofTrip& trip = *rocofTrip_;
  const double rate = trip.steps * RocofStepHzPerSecond;
  const double since = time_ - trip.start;
  if (since < trip.fallSeconds) return -rate * since;
  const double recovering = since - trip.fallSeconds;
  if (recovering < trip.recoverySeconds) {
    return -rate * trip.fallSeconds + trip.recoveryRate * recovering;
  }
  return 0.0;
}

std::uint32_t ReportModel::rocofTrippedSteps() const {
  if (!rocofTrip_) return 0;
  const double tripped = rocofTrip_->start + std::min(RocofTripDelay, rocofTrip_->fallSeconds / 2);
  const bool holding = time_ >= tripped && time_ < tripped + RocofTripHolding;
  return holding ? rocofTrip_->steps : 0;
}

std::uint32_t ReportModel::vectorTripCount(std::uint32_t period) const {
  if (!vectorTrip_ || time_ >= vectorTrip_->start + VectorShiftTripShowing) return 0;
  // The shifted cycle is shorter by the shift's share of a cycle.
  return std::max<std::uint32_t>(1, roundCount(period * (1.0 - vectorTrip_->shiftDegrees / 360.0)));
}

RelayReport ReportModel::advance(double seconds) {
  time_ += seconds;
  moveWander();
  startDueTrips();

  const double wander =
      wanderFrom_ + (wanderTo_ - wanderFrom_) * (time_ - wanderStart_) / WanderSegment;
  const double frequency = options_.frequency + wander + rocofOffset();
  const double rate =
      lastFrequency_ && seconds > 0.0 ? (frequency - *lastFrequency_) / seconds : 0.0;
  lastFrequency_ = frequency;

  RelayReport report;
  report.time = time_;
  const int jitter = options_.noise > 0.0 ? random_.step() : 0;
  report.periodCount = static_cast<std::uint32_t>(
      std::max<std::int64_t>(1, std::int64_t{periodCountOf(frequency)} + jitter));
  // The limit is set in degrees: its count follows the period it is a share of.
  report.vectorShiftLimitCount = roundCount(options_.vectorShiftLimit * report.periodCount / 360.0);
  report.vectorTripCount = vectorTripCount(report.periodCount);
  report.rocofLimitSteps = rocofLimitSteps_;
  report.rocofPresentSteps = stepsOf(std::fabs(rate));
  report.rocofTrippedSteps = rocofTrippedSteps();
  return report;
}

}  // namespace rocof::sim
