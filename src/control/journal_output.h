#pragma once

#include <cstdint>
#include <optional>

#include "control/run_event.h"
#include "journal/journal.h"

namespace rocof {

// Keeps the run in the journal: an event row per start, trip, lost or
// returned port and end (the stage's numbering: it answers each row's
// seq), the restarts and rejections for the journal to fold into its burst
// rows, and the reports shown as value rows. An event row is written on the
// program's thread under the journal's lock; before each report the
// program's thread waits for the event rows' sync, at most the journal's
// longest sync wait (2 s) once while the disk does not answer.
class JournalOutput final : public EventKeeper {
 public:
  explicit JournalOutput(Journal& journal) : journal_(journal) {}

  [[nodiscard]] std::optional<std::uint64_t> keep(const RunEvent& event) override;
  void beforeReport() override { journal_.awaitEvents(); }
  void sampled(const MeasurementSet& values) override;

 private:
  Journal& journal_;
};

}  // namespace rocof
