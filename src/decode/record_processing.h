#pragma once

#include "common/real.h"
#include "decode/measurement_set.h"
#include "link/line_table.h"

namespace rocof {

// The steps of record processing that lie outside the decoding: trip
// detection and the screen refresh.
class RecordSteps {
 public:
  virtual ~RecordSteps() = default;
  virtual void detectVectorTrip(Real periodCount, Real vectorTripCount) = 0;
  virtual void detectRocofTrip(Real rocofTripped) = 0;
  virtual void refreshScreen() = 0;
};

// Processes the report held in LineTable slots 1 to 6, in this fixed order:
// the frequency (capped at 99 Hz), the vector-shift limit, vector-shift trip
// detection, the three R.O.C.O.F. values, R.O.C.O.F. trip detection and the
// screen refresh. A failure abandons the remaining steps and keeps what the
// earlier ones stored; an empty or all-zero period field raises 11 before
// anything is changed. The report is done when this returns.
void processRecord(const LineTable& lineTable, MeasurementSet& values, RecordSteps& steps);

}  // namespace rocof
