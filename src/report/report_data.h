#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/envelope.h"
#include "report/journal_columns.h"
#include "report/summary_figures.h"

namespace rocof {

// A run of the viewer, from its start row to its end row.
struct ReportRun {
  std::int64_t startMs = 0;
  std::string port;
  std::string relayId;  // empty in a journal whose start rows do not name it
  std::string version;
  std::optional<std::int64_t> endMs;
  std::string ending;  // the end row's message, or why there is none
};

// A time when the clock was not kept in step, from the first event row that
// said so to the next that said it was again (or the last such row).
struct UnsyncedSpell {
  std::int64_t fromMs = 0;
  std::int64_t toMs = 0;
  bool open = false;  // no row said it was in step again
};

// Everything the page shows, read from the journal.
struct ReportData {
  std::string folder;
  std::string relayId;
  std::vector<std::string> ports;
  std::int64_t fromMs = 0;
  std::int64_t toMs = 0;
  std::int64_t madeMs = 0;
  std::vector<ReportRun> runs;
  std::vector<JournalEvent> trips;
  // For each trip, the small plot of its disturbance record, or nothing.
  std::vector<std::string> recordPlots;
  std::vector<JournalEvent> lineEvents;
  std::vector<UnsyncedSpell> unsynced;
  std::uint64_t eventRowsChecked = 0;  // rows that told the clock's state
  // What the report could not take as it is: torn rows, rows out of order...
  std::vector<std::string> notes;
  Envelope frequency{0, 1, 1, 1};
  Envelope vectorLimit{0, 1, 1, 1};
  Envelope vectorTripped{0, 1, 1, 1};
  Envelope rocofLimit{0, 1, 1, 1};
  Envelope rocofPresent{0, 1, 1, 1};
  SummaryFigures summary;
};

}  // namespace rocof
