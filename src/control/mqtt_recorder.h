#pragma once

#include <cstdint>
#include <optional>

#include "common/clock.h"
#include "control/journal_recorder.h"
#include "control/recorder.h"
#include "publish/publish_feed.h"

namespace rocof {

// Hands what the run tells to a publisher: the values of every report shown,
// and each event. With a journal, the journal's events.csv is the outbox:
// the publisher only hears the seq of each row the journal wrote (so this
// recorder comes after the journal's in a fan-out). Without one, each event
// goes to the publisher as a row of its own, numbered from 1 in the run.
// Every call only copies: the publisher's thread does the rest.
class MqttRecorder final : public Recorder {
 public:
  // `journal`, when given, is the journal's recorder; `version` names the
  // program in the start event of a run without a journal.
  MqttRecorder(PublishFeed& feed, Clock& clock, Text version, const JournalRecorder* journal)
      : feed_(feed), clock_(clock), version_(std::move(version)), journal_(journal) {}

  void started(const Text& port) override;
  void tripped(const TripRecord& trip) override;
  void sampled(const MeasurementSet& values) override;
  void portLost(const Text& port) override;
  void portBack(const Text& port) override;
  void ended(const Text& how, bool failed) override;

 private:
  void tell(EventKind kind, Text message, std::optional<Real> value = std::nullopt,
            std::optional<Real> frequency = std::nullopt);

  PublishFeed& feed_;
  Clock& clock_;
  Text version_;
  const JournalRecorder* journal_;
  std::uint64_t seq_ = 0;
  std::optional<std::uint64_t> toldSeq_;
};

}  // namespace rocof
