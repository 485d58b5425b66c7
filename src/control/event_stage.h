#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "common/clock.h"
#include "control/recorder.h"
#include "control/run_event.h"
#include "journal/burst_folding.h"
#include "journal/journal_core.h"

namespace rocof {

// The one place where the run's events are made. The program tells it what
// happened (it is the program's recorder); it makes each event once, as a
// value: stamped from the run's clock, its words composed, the poll cycles
// lost to line trouble and the rejected reports folded into bursts with the
// run's settings, a trip's record named by the records, and the seq taken
// from the journal (or counted here without one). Then it hands that value
// to every output registered, in the order of registration.
//
// Registering an output is one line: `stage.add(output)`. The journal
// registers with `keepEventsIn`, which also adds it: it is told each event
// first and answers its row's seq. The records register with
// `nameRecordsWith` as well as `add`: a trip asks them its record's name
// before the journal keeps the trip's row.
//
// Everything here runs on the program's thread and costs it a clock reading
// per event; each output says what it may block on.
class EventStage final : public Recorder {
 public:
  // `version` names the program in the start event: "rocof-viewer 0.1.0",
  // and `relayId` the relay there (so that the journal's reader names it as
  // every other output does). `settings` give the bursts' quiet time and
  // longest span.
  EventStage(Clock& clock, Text version, const JournalSettings& settings, Text relayId = {});

  void add(RunOutput& output) { outputs_.push_back(&output); }
  void keepEventsIn(EventKeeper& keeper) {
    keeper_ = &keeper;
    add(keeper);
  }
  void nameRecordsWith(TripRecordNamer& namer) { namer_ = &namer; }

  void started(const Text& port) override;
  void portOpened(const Text& port) override;
  void tripped(const TripRecord& trip) override;
  void beforeReport() override;
  void sampled(const MeasurementSet& values) override;
  void lineRestarted(int code) override;
  void reportRejected(int code) override;
  void portLost(const Text& port) override;
  void portBack(const Text& port) override;
  void idle() override;
  void ended(const Text& how, bool failed) override;

 private:
  RunEvent make(RunEvent::Type type, EventKind kind, Text message, bool readState = true) const;
  // Numbers the event (by the journal's row, or by the run's own count),
  // then hands it to every output.
  void tell(RunEvent event);
  // A restart or rejection noted in `folding`: the rest of a burst it ends,
  // then the event itself, told at once when it opens a burst.
  void fold(BurstFolding& folding, RunEvent::Type type, EventKind kind, int code, Text words);
  // Tells the rest of each burst that is over by now (all of them when
  // `all`), before the event that comes next.
  void closeBursts(bool all);
  void tellRestOfBurst(EventKind kind, int code, const Text& first, const Burst& burst);

  Clock& clock_;
  Text version_;
  Text relayId_;
  JournalSettings settings_;
  std::vector<RunOutput*> outputs_;
  EventKeeper* keeper_ = nullptr;
  TripRecordNamer* namer_ = nullptr;
  Text port_;
  std::uint64_t count_ = 0;  // the events numbered without a journal
  // Line errors, then overflows.
  std::array<BurstFolding, 2> bursts_;
  // Rejected reports, by error code.
  std::map<int, BurstFolding> rejections_;
};

}  // namespace rocof
