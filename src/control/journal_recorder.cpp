#include "control/journal_recorder.h"

#include "common/run_time_error.h"
#include "journal/row_text.h"

namespace rocof {

void JournalRecorder::started(const Text& port) {
  journal_.event(EventKind::Start, version_ + " listening on " + port);
}

void JournalRecorder::tripped(const TripRecord& trip) {
  // The message as the trip log lists it, without the blanks that a
  // vector-shift message carries to cover a longer one on the screen.
  journal_.event(trip.kind == TripKind::VectorShift ? EventKind::VectorTrip : EventKind::RocofTrip,
                 Text(withoutTrailingBlanks(trip.message)), trip.value, trip.frequency);
}

void JournalRecorder::sampled(const MeasurementSet& values) {
  journal_.sample({values.frequency, values.vectorShiftLimit, values.vectorShiftTripped,
                   values.rocofLimit, values.rocofPresent, values.rocofTripped});
}

void JournalRecorder::lineRestarted(int code) {
  journal_.lineRestart(code == ErrorCode::QueueOverflow ? LineRestart::Overflow
                                                        : LineRestart::LineError);
}

void JournalRecorder::portLost(const Text& port) {
  journal_.event(EventKind::PortLost, "serial device " + port + " went away");
}

void JournalRecorder::portBack(const Text& port) {
  journal_.event(EventKind::PortBack, "serial device " + port + " is back");
}

void JournalRecorder::ended(const Text& how) {
  journal_.event(EventKind::End, how);
}

}  // namespace rocof
