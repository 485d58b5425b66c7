#pragma once

#include <optional>
#include <utility>

#include "common/clock.h"
#include "control/recorder.h"
#include "records/clock_condition.h"
#include "records/record_store.h"
#include "records/record_window.h"

namespace rocof {

// Makes a disturbance record of every trip: keeps the reports of the last
// PRE seconds, opens a record at a trip and hands it to the store (which
// writes it on a thread of its own) once its window is over, or at the end
// of the run. Each report costs the program's thread a clock reading and a
// copy of six values.
class RecordRecorder final : public Recorder {
 public:
  RecordRecorder(RecordStore& store, Clock& clock, ClockCondition& condition,
                 RecordWindowSettings settings)
      : store_(store), clock_(clock), condition_(condition), window_(settings) {}

  void tripped(const TripRecord& trip) override;
  void sampled(const MeasurementSet& values) override;
  void ended(const Text& how, bool failed) override;

  // The name of the record that the last trip went into, once.
  std::optional<Text> takeRecordName() { return std::exchange(lastName_, std::nullopt); }

 private:
  RecordStore& store_;
  Clock& clock_;
  ClockCondition& condition_;
  RecordWindow window_;
  std::optional<Text> lastName_;
};

}  // namespace rocof
