#pragma once

#include "common/clock.h"
#include "common/measurement_set.h"
#include "common/text.h"
#include "console/text_console.h"
#include "control/recorder.h"
#include "link/line_framer.h"
#include "link/line_table.h"
#include "trips/trip_detector.h"
#include "trips/trip_log.h"

namespace rocof {

// What the pipeline keeps from one report to the next: the lines of the last
// report, the values the screen shows, the trip history and the trip log.
struct ReportState {
  LineTable lineTable;
  MeasurementSet measurements;
  TripDetector tripDetector;
  TripLog tripLog;
};

// The road of one receive window, in one direction: the framer finds a
// report in it, and a complete report is decoded, looked at for trips and
// shown, in this fixed order:
//
//   fields 1 to 3 (frequency, vector-shift limit) -> vector-shift trip
//   -> fields 4 to 6 (R.O.C.O.F. values) -> R.O.C.O.F. trip -> screen refresh
//
// A step that fails raises its RunTimeError; the steps after it do not run,
// and what the steps before it stored stays. The recorder hears of each trip
// and of each report shown, and of each report whose processing failed.
class ReportPipeline {
 public:
  ReportPipeline(TextConsole& console, Clock& clock, Recorder& recorder)
      : console_(console), clock_(clock), recorder_(recorder) {}

  // The history of the run starts at 0 and the trip log is created empty:
  // once per run, never at a full restart.
  void startRun();

  // The framer starts afresh for a new poll cycle.
  void resetFramer() { framer_.resetFramer(); }

  // Frames the window; a report completed in it is processed and done.
  // Returns whether a report was done; a window used up without a complete
  // report changes nothing but the lines it stored.
  [[nodiscard]] bool takeWindow(const Text& window);

  const ReportState& state() const { return state_; }
  const LineFramer& framer() const { return framer_; }

 private:
  void processReport();
  // Tells the recorder of the message that the trip detection just added,
  // if it added one.
  void noteTrip(int newestSlotBefore, TripKind kind, Real value);

  TextConsole& console_;
  Clock& clock_;
  Recorder& recorder_;
  LineFramer framer_;
  ReportState state_;
};

}  // namespace rocof
