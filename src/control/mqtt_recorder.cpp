#include "control/mqtt_recorder.h"

#include "control/event_messages.h"
#include "journal/row_text.h"

namespace rocof {

void MqttRecorder::tell(EventKind kind, Text message, std::optional<Real> value,
                        std::optional<Real> frequency) {
  if (journal_ != nullptr) {
    // The row the journal wrote for this call, when it could write it; a
    // row that waits is read from the file once it is there.
    const auto seq = journal_->newestEventSeq();
    if (seq && seq != toldSeq_) {
      toldSeq_ = seq;
      feed_.journalEvent(*seq);
    }
    return;
  }
  feed_.event(OutboxEvent{.seq = ++seq_,
                          .unixMs = clock_.unixMilliseconds(),
                          .event = Text(eventName(kind)),
                          .value = value ? shortestDecimal(*value) : Text(),
                          .frequency = frequency ? shortestDecimal(*frequency) : Text(),
                          .message = std::move(message),
                          .clockSynchronized = clock_.synchronized(),
                          .record = {}});
}

void MqttRecorder::started(const Text& port) {
  tell(EventKind::Start, startMessage(version_, port));
}

void MqttRecorder::tripped(const TripRecord& trip) {
  tell(tripEventKind(trip), tripMessage(trip), trip.value, trip.frequency);
}

void MqttRecorder::sampled(const MeasurementSet& values) {
  feed_.values({values.frequency, values.vectorShiftLimit, values.vectorShiftTripped,
                values.rocofLimit, values.rocofPresent, values.rocofTripped});
}

void MqttRecorder::portLost(const Text& port) {
  tell(EventKind::PortLost, portLostMessage(port));
}

void MqttRecorder::portBack(const Text& port) {
  tell(EventKind::PortBack, portBackMessage(port));
}

void MqttRecorder::ended(const Text& how, bool /*failed*/) {
  tell(EventKind::End, how);
}

}  // namespace rocof
