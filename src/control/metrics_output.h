#pragma once

#include <cstdint>

#include "common/clock.h"
#include "control/run_event.h"
#include "metrics/metrics_state.h"

namespace rocof {

// Keeps the metrics' snapshot up to date with what the run tells: the
// counts, the newest report's values and stamps, whether the port is up and
// the clock synchronised. Each call changes a copy of its own and publishes
// it whole; nothing here allocates or waits. The start time and the clock's
// state are taken when it is made, so that the endpoint has them before the
// run begins; the clock's state is read again at most once a second.
class MetricsOutput final : public RunOutput {
 public:
  MetricsOutput(MetricsSnapshot& snapshot, Clock& clock);

  void event(const RunEvent& event) override;
  void sampled(const MeasurementSet& values) override;

 private:
  void publish() { snapshot_.publish(state_); }

  MetricsSnapshot& snapshot_;
  Clock& clock_;
  MetricsState state_;
  std::int64_t clockReadMs_ = 0;
};

}  // namespace rocof
