#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "control/record_recorder.h"
#include "control/recorder.h"
#include "journal/journal.h"

namespace rocof {

// Keeps what the program tells in the journal: an event row per start,
// trip, burst of line trouble, lost or returned port and end, and the
// sampled reports as value rows.
class JournalRecorder final : public Recorder {
 public:
  // `version` names the program in the start row: "rocof-viewer 0.1.0".
  JournalRecorder(Journal& journal, Text version)
      : journal_(journal), version_(std::move(version)) {}

  // A trip's row names the record that `records` (told of the trip before
  // this recorder) put it in.
  void nameTripRecords(RecordRecorder& records) { records_ = &records; }

  void started(const Text& port) override;
  void tripped(const TripRecord& trip) override;
  void beforeReport() override { journal_.awaitEvents(); }
  void sampled(const MeasurementSet& values) override;
  void lineRestarted(int code) override;
  void reportRejected(int code) override;
  void portLost(const Text& port) override;
  void portBack(const Text& port) override;
  void ended(const Text& how, bool failed) override;

  // The seq of the event row that the last call made, once: nothing when
  // it made none (a line restart is folded into a burst's row later), or
  // when the row waits because the journal cannot write.
  std::optional<std::uint64_t> takeEventSeq() { return std::exchange(lastSeq_, std::nullopt); }
  // The seq of the newest event row that a call made in this run, whoever
  // took it since.
  std::optional<std::uint64_t> newestEventSeq() const { return newestSeq_; }

 private:
  Journal& journal_;
  Text version_;
  // The seq of the event row just written (none when it was not), kept as
  // the last and, when there is one, the newest.
  void told(std::optional<std::uint64_t> seq);

  std::optional<std::uint64_t> lastSeq_;
  RecordRecorder* records_ = nullptr;
  std::optional<std::uint64_t> newestSeq_;
};

}  // namespace rocof
