#include "control/record_recorder.h"

namespace rocof {

void RecordRecorder::tripped(const TripRecord& trip) {
  const std::int64_t now = clock_.unixMilliseconds();
  const RecordTrigger kind =
      trip.kind == TripKind::VectorShift ? RecordTrigger::VectorShift : RecordTrigger::Rocof;
  RecordWindow::Tripped result = window_.trip(now, kind, condition_.at(now));
  if (result.closed) store_.post(std::move(*result.closed));
  if (result.opened) store_.opened(result.name);
  lastName_ = result.name;
}

void RecordRecorder::sampled(const MeasurementSet& values) {
  std::optional<DisturbanceRecord> closed =
      window_.sample(clock_.unixMilliseconds(),
                     {values.frequency, values.vectorShiftLimit, values.vectorShiftTripped,
                      values.rocofLimit, values.rocofPresent, values.rocofTripped});
  if (closed) store_.post(std::move(*closed));
}

void RecordRecorder::ended(const Text& /*how*/, bool /*failed*/) {
  if (std::optional<DisturbanceRecord> last = window_.finish()) store_.post(std::move(*last));
}

}  // namespace rocof
