#include "control/journal_output.h"

#include "common/run_time_error.h"

namespace rocof {

std::optional<std::uint64_t> JournalOutput::keep(const RunEvent& event) {
  switch (event.type) {
    case RunEvent::Type::Started:
    case RunEvent::Type::PortLost:
    case RunEvent::Type::PortBack:
    case RunEvent::Type::Ended:
      return journal_.event(event.kind, event.message);
    case RunEvent::Type::Tripped:
      return journal_.event(event.kind, event.message, event.trip->value, event.trip->frequency,
                            event.record);
    case RunEvent::Type::LineRestarted:
      journal_.lineRestart(event.code == ErrorCode::QueueOverflow ? LineRestart::Overflow
                                                                  : LineRestart::LineError);
      return std::nullopt;
    case RunEvent::Type::ReportRejected:
      journal_.reportRejected(event.code);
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
