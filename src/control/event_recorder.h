#pragma once

#include <array>
#include <map>
#include <optional>

#include "common/clock.h"
#include "control/journal_recorder.h"
#include "control/recorder.h"
#include "journal/burst_folding.h"
#include "journal/journal_core.h"
#include "service/event_output.h"

namespace rocof {

// Tells an output of each event of the run as it happens: the start, every
// trip, every poll cycle lost to line trouble, the port going away and
// coming back, and the end; each stamped from the run's clock. Sampled
// reports are no events.
//
// Poll cycles lost to line trouble come folded into bursts, as the journal
// folds them: the first of a burst is told at once, the rest of it in one
// notice when the burst is over (a second without one, or a minute long),
// so that a flooding or noisy line gives a few lines a minute, not one per
// lost cycle. Reports rejected for an error in their processing come folded
// the same way, per error code.
class EventRecorder final : public Recorder {
 public:
  // `version` names the program in the start notice. `journal`, when given,
  // must hear of each event first (it comes before this recorder in a
  // fan-out): its rows' seq go with the notices.
  EventRecorder(EventOutput& output, Clock& clock, Text version, JournalRecorder* journal = nullptr)
      : output_(output), clock_(clock), version_(std::move(version)), journal_(journal) {}

  void started(const Text& port) override;
  void tripped(const TripRecord& trip) override;
  void sampled(const MeasurementSet& values) override;
  void lineRestarted(int code) override;
  void reportRejected(int code) override;
  void portLost(const Text& port) override;
  void portBack(const Text& port) override;
  void ended(const Text& how, bool failed) override;

 private:
  // The journal's seq of the event row that the current call made, once.
  std::optional<std::uint64_t> takeSeq();
  void tell(EventKind kind, Text message, std::optional<std::uint64_t> seq,
            std::optional<Real> value = std::nullopt, std::optional<Real> frequency = std::nullopt,
            bool failed = false, std::optional<std::int64_t> unixMs = std::nullopt);
  // Tells the rest of each burst that is over by now (all of them when
  // `all`), before the event that comes next.
  void closeBursts(bool all);
  void tellRestOfBurst(EventKind kind, const Text& first, const Burst& burst);

  EventOutput& output_;
  Clock& clock_;
  Text version_;
  JournalRecorder* journal_;
  Text port_;
  // Line errors, then overflows.
  std::array<BurstFolding, 2> bursts_{
      BurstFolding(JournalSettings{}.burstQuietMs, JournalSettings{}.burstLongestMs),
      BurstFolding(JournalSettings{}.burstQuietMs, JournalSettings{}.burstLongestMs)};
  // Rejected reports, by error code.
  std::map<int, BurstFolding> rejections_;
};

}  // namespace rocof
