#include "control/record_output.h"

namespace rocof {

Text RecordOutput::recordFor(const RunEvent& trip) {
  const RecordTrigger kind =
      trip.trip->kind == TripKind::VectorShift ? RecordTrigger::VectorShift : RecordTrigger::Rocof;
  RecordWindow::Tripped result = window_.trip(trip.unixMs, kind, condition_.at(trip.unixMs));
  if (result.closed) store_.post(std::move(*result.closed));
  if (result.opened) store_.opened(result.name);
  return result.name;
}

void RecordOutput::event(const RunEvent& event) {
  if (event.type != RunEvent::Type::Ended) return;
  if (std::optional<DisturbanceRecord> last = window_.finish()) store_.post(std::move(*last));
}

void RecordOutput::sampled(const MeasurementSet& values) {
  std::optional<DisturbanceRecord> closed = window_.sample(clock_.unixMilliseconds(), values);
  if (closed) store_.post(std::move(*closed));
}

}  // namespace rocof
