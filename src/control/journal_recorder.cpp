#include "control/journal_recorder.h"

#include "common/run_time_error.h"
#include "control/event_messages.h"
#include "journal/row_text.h"

namespace rocof {

void JournalRecorder::told(std::optional<std::uint64_t> seq) {
  lastSeq_ = seq;
  if (seq) newestSeq_ = seq;
}

void JournalRecorder::started(const Text& port) {
  told(journal_.event(EventKind::Start, startMessage(version_, port)));
}

void JournalRecorder::tripped(const TripRecord& trip) {
  Text record = records_ ? records_->takeRecordName().value_or(Text()) : Text();
  told(journal_.event(tripEventKind(trip), tripMessage(trip), trip.value, trip.frequency,
                      std::move(record)));
}

void JournalRecorder::sampled(const MeasurementSet& values) {
  lastSeq_.reset();
  journal_.sample({values.frequency, values.vectorShiftLimit, values.vectorShiftTripped,
                   values.rocofLimit, values.rocofPresent, values.rocofTripped});
}

void JournalRecorder::lineRestarted(int code) {
  lastSeq_.reset();
  journal_.lineRestart(code == ErrorCode::QueueOverflow ? LineRestart::Overflow
                                                        : LineRestart::LineError);
}

void JournalRecorder::reportRejected(int code) {
  lastSeq_.reset();
  journal_.reportRejected(code);
}

void JournalRecorder::portLost(const Text& port) {
  told(journal_.event(EventKind::PortLost, portLostMessage(port)));
}

void JournalRecorder::portBack(const Text& port) {
  told(journal_.event(EventKind::PortBack, portBackMessage(port)));
}

void JournalRecorder::ended(const Text& how, bool /*failed*/) {
  told(journal_.event(EventKind::End, how));
}

}  // namespace rocof
