#pragma once

#include "common/clock.h"
#include "control/run_event.h"
#include "records/clock_condition.h"
#include "records/record_store.h"
#include "records/record_window.h"

namespace rocof {

// Makes a disturbance record of every trip: keeps the reports of the last
// PRE seconds, opens a record at a trip (and names it for the trip's row)
// and hands it to the store, which writes it on a thread of its own, once
// its window is over or at the end of the run. Each report costs the
// program's thread a clock reading and a copy of six values; handing a
// record over takes the store's lock for a moment and never waits for the
// disk.
class RecordOutput final : public RunOutput, public TripRecordNamer {
 public:
  RecordOutput(RecordStore& store, Clock& clock, ClockCondition& condition,
               RecordWindowSettings settings)
      : store_(store), clock_(clock), condition_(condition), window_(settings) {}

  [[nodiscard]] Text recordFor(const RunEvent& trip) override;
  void event(const RunEvent& event) override;
  void sampled(const MeasurementSet& values) override;

 private:
  RecordStore& store_;
  Clock& clock_;
  ClockCondition& condition_;
  RecordWindow window_;
};

}  // namespace rocof
