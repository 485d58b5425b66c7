#pragma once

#include <optional>

#include "common/clock.h"
#include "control/journal_recorder.h"
#include "control/recorder.h"
#include "service/event_output.h"

namespace rocof {

// Tells an output of each event of the run as it happens: the start, every
// trip, every poll cycle lost to line trouble, the port going away and
// coming back, and the end; each stamped from the run's clock. Sampled
// reports are no events.
class EventRecorder final : public Recorder {
 public:
  // `version` names the program in the start notice. `journal`, when given,
  // must hear of each event first (it comes before this recorder in a
  // fan-out): its rows' seq go with the notices.
  EventRecorder(EventOutput& output, Clock& clock, Text version, JournalRecorder* journal = nullptr)
      : output_(output), clock_(clock), version_(std::move(version)), journal_(journal) {}

  void started(const Text& port) override;
  void tripped(const TripRecord& trip) override;
  void lineRestarted(int code) override;
  void portLost(const Text& port) override;
  void portBack(const Text& port) override;
  void ended(const Text& how, bool failed) override;

 private:
  void tell(EventKind kind, Text message, std::optional<Real> value = std::nullopt,
            std::optional<Real> frequency = std::nullopt, bool failed = false);

  EventOutput& output_;
  Clock& clock_;
  Text version_;
  JournalRecorder* journal_;
  Text port_;
};

}  // namespace rocof
