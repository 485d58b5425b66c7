#pragma once

#include <array>
#include <cstddef>

#include "common/real.h"

namespace rocof {

// The six values shown on the live-values row; all 0 at start-up and never
// reset. Every part of the run that keeps or sends them (the journal's
// values rows, the records' channels, the metrics, the broker's values)
// takes them as this one named set.
struct MeasurementSet {
  Real frequency = 0;           // Hz
  Real vectorShiftLimit = 0;    // degrees
  Real vectorShiftTripped = 0;  // degrees
  Real rocofLimit = 0;          // Hz/second
  Real rocofPresent = 0;        // Hz/second
  Real rocofTripped = 0;        // Hz/second

  bool operator==(const MeasurementSet&) const = default;
};

// The values in the order of the live-values row, as the journal's values
// columns, the records' channels and the broker's JSON list them.
inline constexpr std::size_t MeasurementCount = 6;
inline constexpr std::array<Real MeasurementSet::*, MeasurementCount> MeasurementOrder = {
    &MeasurementSet::frequency,          &MeasurementSet::vectorShiftLimit,
    &MeasurementSet::vectorShiftTripped, &MeasurementSet::rocofLimit,
    &MeasurementSet::rocofPresent,       &MeasurementSet::rocofTripped};

}  // namespace rocof
