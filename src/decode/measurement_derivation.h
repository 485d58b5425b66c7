#pragma once

#include "common/measurement_set.h"
#include "common/real.h"
#include "link/line_table.h"

namespace rocof {

// The counts of a report that its vector-shift trip detection takes.
struct VectorShiftCounts {
  Real periodCount = 0;
  Real vectorTripCount = 0;
};

// The report in LineTable slots 1 to 6 is decoded in two parts, because the
// vector-shift trip detection runs between them (see ReportPipeline). A
// failure abandons what follows it and keeps what came before.

// Fields 1 to 3: stores the frequency (capped at 99 Hz) and the vector-shift
// limit, and returns the period and vector-shift trip counts. An empty or
// all-zero period field raises DivisionByZero before anything is changed.
VectorShiftCounts deriveVectorShift(const LineTable& lineTable, MeasurementSet& values);

// Fields 4 to 6: stores the three R.O.C.O.F. values, one after the other, and
// returns the tripped one.
[[nodiscard]] Real deriveRocof(const LineTable& lineTable, MeasurementSet& values);

}  // namespace rocof
