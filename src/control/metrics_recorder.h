#pragma once

#include <cstdint>

#include "common/clock.h"
#include "control/recorder.h"
#include "journal/journal.h"
#include "metrics/metrics_page.h"
#include "metrics/metrics_state.h"

namespace rocof {

// Keeps the metrics' snapshot up to date with what the program tells: the
// counts, the newest report's values and stamps, whether the port is up and
// the clock synchronised. Each call changes a copy of its own and publishes
// it whole; nothing here allocates or waits. The start time and the clock's
// state are taken when it is made, so that the endpoint has them before the
// run begins; the clock's state is read again at most once a second.
class MetricsRecorder final : public Recorder {
 public:
  MetricsRecorder(MetricsSnapshot& snapshot, Clock& clock);

  void portOpened(const Text& port) override;
  void tripped(const TripRecord& trip) override;
  void sampled(const MeasurementSet& values) override;
  void lineRestarted(int code) override;
  void portLost(const Text& port) override;
  void portBack(const Text& port) override;
  void ended(const Text& how, bool failed) override;

 private:
  void publish() { snapshot_.publish(state_); }

  MetricsSnapshot& snapshot_;
  Clock& clock_;
  MetricsState state_;
  std::int64_t clockReadMs_ = 0;
};

// The journal's losses as the metrics read them.
class JournalLossReadings final : public JournalReadings {
 public:
  explicit JournalLossReadings(Journal& journal) : journal_(journal) {}
  std::uint64_t rowsLost() const override { return journal_.rowsLostSoFar(); }

 private:
  Journal& journal_;
};

}  // namespace rocof
