#include "control/metrics_recorder.h"

#include "common/run_time_error.h"

namespace rocof {

namespace {

// How often the clock's state is read again while reports come.
constexpr std::int64_t ClockReadEveryMs = 1000;

}  // namespace

MetricsRecorder::MetricsRecorder(MetricsSnapshot& snapshot, Clock& clock)
    : snapshot_(snapshot), clock_(clock) {
  state_.startUnixMs = clockReadMs_ = clock_.unixMilliseconds();
  state_.clockSynchronized = clock_.synchronized();
  publish();
}

void MetricsRecorder::portOpened(const Text& /*port*/) {
  state_.portUp = true;
  publish();
}

void MetricsRecorder::tripped(const TripRecord& trip) {
  const auto kind = static_cast<std::size_t>(trip.kind == TripKind::VectorShift ? TripCount::Vector
                                                                                : TripCount::Rocof);
  ++state_.trips[kind];
  state_.lastTripUnixMs[kind] = clock_.unixMilliseconds();
  publish();
}

void MetricsRecorder::sampled(const MeasurementSet& values) {
  const std::int64_t now = clock_.unixMilliseconds();
  ++state_.reports;
  state_.lastReportUnixMs = now;
  state_.values = {values.frequency,  values.vectorShiftLimit, values.vectorShiftTripped,
                   values.rocofLimit, values.rocofPresent,     values.rocofTripped};
  if (now - clockReadMs_ >= ClockReadEveryMs || now < clockReadMs_) {
    clockReadMs_ = now;
    state_.clockSynchronized = clock_.synchronized();
  }
  publish();
}

void MetricsRecorder::lineRestarted(int code) {
  const auto kind = static_cast<std::size_t>(
      code == ErrorCode::QueueOverflow ? LineTroubleCount::Overflow : LineTroubleCount::LineError);
  ++state_.lineTrouble[kind];
  publish();
}

void MetricsRecorder::portLost(const Text& /*port*/) {
  ++state_.portLosses;
  state_.portUp = false;
  publish();
}

void MetricsRecorder::portBack(const Text& /*port*/) {
  state_.portUp = true;
  publish();
}

void MetricsRecorder::ended(const Text& /*how*/, bool /*failed*/) {
  state_.portUp = false;
  publish();
}

}  // namespace rocof
