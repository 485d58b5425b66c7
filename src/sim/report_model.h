#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "sim/random_source.h"
#include "sim/sim_options.h"
#include "sim/trip_schedule.h"

namespace rocof::sim {

// The six values of one report, as the relay counts them.
struct RelayReport {
  double time = 0.0;                        // seconds from the start of the stream
  std::uint32_t periodCount = 0;            // field 1: 2 MHz counts per mains cycle
  std::uint32_t vectorShiftLimitCount = 0;  // field 2: the limit's share of field 1
  std::uint32_t vectorTripCount = 0;        // field 3: 0, or the shifted cycle's count
  std::uint32_t rocofLimitSteps = 0;        // field 4: steps of 0.05 Hz/second
  std::uint32_t rocofPresentSteps = 0;      // field 5
  std::uint32_t rocofTrippedSteps = 0;      // field 6: 0 unless tripped

  std::array<std::uint32_t, FieldCount> fields() const {
    return {periodCount,     vectorShiftLimitCount, vectorTripCount,
            rocofLimitSteps, rocofPresentSteps,     rocofTrippedSteps};
  }
};

// A small model of the mains and the relay. The mains frequency wanders
// slowly within the noise around its setting, and each period count carries
// one count of measuring jitter. On the trip schedule the mains either jumps
// in phase (a vector-shift trip, shown in field 3 for VectorShiftTripShowing) or
// falls faster than the R.O.C.O.F. limit for up to a second, after which the
// relay trips (field 6 held for RocofTripHolding) and the mains recovers
// slowly. Everything depends only on the options: the same options give the
// same reports.
class ReportModel {
 public:
  static constexpr double WanderSegment = 1.0;           // seconds per wander target
  static constexpr double VectorShiftTripShowing = 1.5;  // seconds
  static constexpr double RocofTripDelay = 0.2;          // seconds into the fall
  static constexpr double RocofTripHolding = 3.0;        // seconds
  static constexpr double LongestRocofFall = 1.0;        // seconds
  static constexpr double LargestRocofDrop = 0.1;        // share of the frequency

  explicit ReportModel(const SimOptions& options);

  // Moves simulated time on by `seconds` (0 for the first report) and
  // returns the report for the new moment.
  RelayReport advance(double seconds);

  std::uint32_t nominalPeriodCount() const { return nominalPeriod_; }
  std::uint32_t rocofLimitSteps() const { return rocofLimitSteps_; }

 private:
  struct VectorTrip {
    double start;
    double shiftDegrees;
  };
  struct RocofTrip {
    double start;
    std::uint32_t steps;  // the fall's rate in steps of 0.05 Hz/second
    double fallSeconds;   // how long the frequency falls
    double recoveryRate;  // Hz/second, below the limit
    double recoverySeconds;
  };

  void moveWander();
  void startDueTrips();
  double rocofOffset() const;
  std::uint32_t rocofTrippedSteps() const;
  std::uint32_t vectorTripCount(std::uint32_t period) const;

  SimOptions options_;
  TripSchedule schedule_;
  RandomSource random_;
  std::uint32_t nominalPeriod_;
  std::uint32_t rocofLimitSteps_;

  double time_ = 0.0;
  // Wander of the frequency: a straight line from one random target to the
  // next over each WanderSegment.
  double wanderFrom_ = 0.0;
  double wanderTo_ = 0.0;
  double wanderStart_ = 0.0;
  std::size_t nextTrip_ = 0;
  std::optional<VectorTrip> vectorTrip_;
  std::optional<RocofTrip> rocofTrip_;
  std::optional<double> lastFrequency_;
};

}  // namespace rocof::sim
