#include "control/metrics_output.h"

#include "common/run_time_error.h"

namespace rocof {

namespace {

// How often the clock's state is read again while reports come.
constexpr std::int64_t ClockReadEveryMs = 1000;

}  // namespace

MetricsOutput::MetricsOutput(MetricsSnapshot& snapshot, Clock& clock)
    : snapshot_(snapshot), clock_(clock) {
  state_.startUnixMs = clockReadMs_ = clock_.unixMilliseconds();
  state_.clockSynchronized = clock_.synchronized();
  publish();
}

void MetricsOutput::event(const RunEvent& event) {
  switch (event.type) {
    case RunEvent::Type::PortOpened:
    case RunEvent::Type::PortBack:
      state_.portUp = true;
      break;
    case RunEvent::Type::Tripped: {
      const auto kind = static_cast<std::size_t>(
          event.trip->kind == TripKind::VectorShift ? TripCount::Vector : TripCount::Rocof);
      ++state_.trips[kind];
      state_.lastTripUnixMs[kind] = event.unixMs;
      break;
    }
    case RunEvent::Type::LineRestarted: {
      const auto kind = static_cast<std::size_t>(event.code == ErrorCode::QueueOverflow
                                                     ? LineTroubleCount::Overflow
                                                     : LineTroubleCount::LineError);
      ++state_.lineTrouble[kind];
      break;
    }
    case RunEvent::Type::PortLost:
      ++state_.portLosses;
      state_.portUp = false;
      break;
    case RunEvent::Type::Ended:
      state_.portUp = false;
      break;
    case RunEvent::Type::Started:
    case RunEvent::Type::ReportRejected:
    case RunEvent::Type::BurstOver:
      return;
  }
  publish();
}

void MetricsOutput::sampled(const MeasurementSet& values) {
  const std::int64_t now = clock_.unixMilliseconds();
  ++state_.reports;
  state_.lastReportUnixMs = now;
  state_.values = values;
  if (now - clockReadMs_ >= ClockReadEveryMs || now < clockReadMs_) {
    clockReadMs_ = now;
    state_.clockSynchronized = clock_.synchronized();
  }
  publish();
}

}  // namespace rocof
