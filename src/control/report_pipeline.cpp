#include "control/report_pipeline.h"

#include "common/run_time_error.h"
#include "decode/measurement_derivation.h"
#include "screen/screen_layout.h"

namespace rocof {

void ReportPipeline::startRun() {
  state_.measurements.vectorShiftTripped = 0;
  state_.tripDetector.rocofLatch = 0;
  state_.tripDetector.previousShift = 0;
  state_.tripLog = TripLog{};
}

bool ReportPipeline::takeWindow(const Text& window) {
  if (!framer_.scanWindow(window, state_.lineTable)) return false;
  recorder_.beforeReport();
  try {
    processReport();
  } catch (const RunTimeError& failure) {
    recorder_.reportRejected(failure.code);
    throw;
  }
  framer_.markReportDone();
  recorder_.sampled(state_.measurements);
  return true;
}

void ReportPipeline::processReport() {
  ReportState& s = state_;
  const VectorShiftCounts counts = deriveVectorShift(s.lineTable, s.measurements);

  int before = s.tripLog.newestSlot;
  detectVectorTrip(s.tripDetector, s.measurements, s.tripLog, clock_, counts.periodCount,
                   counts.vectorTripCount);
  noteTrip(before, TripKind::VectorShift, s.tripDetector.currentShift);

  const Real rocofTripped = deriveRocof(s.lineTable, s.measurements);

  before = s.tripLog.newestSlot;
  detectRocofTrip(s.tripDetector, s.tripLog, clock_, rocofTripped);
  noteTrip(before, TripKind::Rocof, rocofTripped);

  refreshScreen(console_, s.measurements, s.tripLog);
}

void ReportPipeline::noteTrip(int newestSlotBefore, TripKind kind, Real value) {
  if (state_.tripLog.newestSlot == newestSlotBefore) return;
  recorder_.tripped(
      TripRecord{kind, value, state_.measurements.frequency, newestTripMessage(state_.tripLog)});
}

}  // namespace rocof
