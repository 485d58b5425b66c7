#include "control/mqtt_output.h"

#include "journal/row_text.h"

namespace rocof {

void MqttOutput::event(const RunEvent& event) {
  switch (event.type) {
    case RunEvent::Type::Started:
    case RunEvent::Type::Tripped:
    case RunEvent::Type::PortLost:
    case RunEvent::Type::PortBack:
    case RunEvent::Type::Ended:
      break;
    default:
      return;
  }
  // A row that waits because the journal cannot write has no seq yet: it
  // is read from the file once it is there.
  if (!event.seq) return;
  if (event.seqFromJournal) {
    feed_.journalEvent(*event.seq);
    return;
  }
  feed_.event(OutboxEvent{.seq = *event.seq,
                          .unixMs = event.unixMs,
                          .event = Text(eventName(event.kind)),
                          .value = event.trip ? shortestDecimal(event.trip->value) : Text(),
                          .frequency = event.trip ? shortestDecimal(event.trip->frequency) : Text(),
                          .message = event.message,
                          .clockSynchronized = event.clockSynchronized,
                          .record = {}});
}

void MqttOutput::sampled(const MeasurementSet& values) {
  feed_.values(values);
}

}  // namespace rocof
