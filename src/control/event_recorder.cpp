#include "control/event_recorder.h"

#include "control/event_messages.h"

namespace rocof {

void EventRecorder::started(const Text& port) {
  port_ = port;
  tell(EventKind::Start, startMessage(version_, port));
}

void EventRecorder::tripped(const TripRecord& trip) {
  tell(tripEventKind(trip), tripMessage(trip), trip.value, trip.frequency);
}

void EventRecorder::lineRestarted(int code) {
  tell(lineRestartEventKind(code), lineRestartMessage(code));
}

void EventRecorder::portLost(const Text& port) {
  tell(EventKind::PortLost, portLostMessage(port));
}

void EventRecorder::portBack(const Text& port) {
  tell(EventKind::PortBack, portBackMessage(port));
}

void EventRecorder::ended(const Text& how, bool failed) {
  tell(EventKind::End, how, std::nullopt, std::nullopt, failed);
}

void EventRecorder::tell(EventKind kind, Text message, std::optional<Real> value,
                         std::optional<Real> frequency, bool failed) {
  EventNotice notice;
  notice.kind = kind;
  notice.unixMs = clock_.unixMilliseconds();
  notice.message = std::move(message);
  notice.value = value;
  notice.frequency = frequency;
  notice.port = port_;
  if (journal_) notice.seq = journal_->takeEventSeq();
  notice.clockSynchronized = clock_.synchronized();
  notice.failed = failed;
  output_.post(notice);
}

}  // namespace rocof
