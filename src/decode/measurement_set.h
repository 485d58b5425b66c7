#pragma once

#include "common/real.h"

namespace rocof {

// The six values shown on the live-values row; all 0 at start-up and never
// reset.
struct MeasurementSet {
  Real frequency = 0;           // Hz
  Real vectorShiftLimit = 0;    // degrees
  Real vectorShiftTripped = 0;  // degrees
  Real rocofLimit = 0;          // Hz/second
  Real rocofPresent = 0;        // Hz/second
  Real rocofTripped = 0;        // Hz/second
};

}  // namespace rocof
