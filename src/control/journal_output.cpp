#include "control/journal_output.h"

#include "common/run_time_error.h"

namespace rocof {
namespace {

// The clock's state of a restart or rejection, known for the first of a
// burst only (the stage reads it no more often).
std::optional<bool> stateOfFirst(const RunEvent& event) {
  return event.firstOfBurst ? std::optional(event.clockSynchronized) : std::nullopt;
}

// The event's row, with the event's own stamp, as every other output tells it.
EventRow rowOf(const RunEvent& event) {
  EventRow row{event.unixMs, event.kind,    std::nullopt,
               std::nullopt, event.message, event.clockSynchronized};
  if (event.trip) {
    row.value = event.trip->value;
    row.frequency = event.trip->frequency;
    row.record = event.record;
  }
  return row;
}

}  // namespace

std::optional<std::uint64_t> JournalOutput::keep(const RunEvent& event) {
  switch (event.type) {
    case RunEvent::Type::Started:
    case RunEvent::Type::Tripped:
    case RunEvent::Type::PortLost:
    case RunEvent::Type::PortBack:
    case RunEvent::Type::Ended:
      return journal_.event(rowOf(event));
    case RunEvent::Type::LineRestarted:
      journal_.lineRestart(
          event.code == ErrorCode::QueueOverflow ? LineRestart::Overflow : LineRestart::LineError,
          event.unixMs, stateOfFirst(event));
      return std::nullopt;
    case RunEvent::Type::ReportRejected:
      journal_.reportRejected(event.code, event.unixMs, stateOfFirst(event));
      return std::nullopt;
    case RunEvent::Type::PortOpened:
    case RunEvent::Type::BurstOver:
      return std::nullopt;
  }
  return std::nullopt;
}

void JournalOutput::sampled(const MeasurementSet& values) {
  journal_.sample(values);
}

}  // namespace rocof
