#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/clock.h"
#include "common/real.h"
#include "common/text.h"
#include "journal/journal_core.h"
#include "journal/journal_files.h"

namespace rocof {

struct JournalTiming {
  // How often waiting value rows are written and synced, at the most.
  std::chrono::milliseconds writeEvery{250};
  // How often a failed folder is tried again.
  std::chrono::milliseconds retryEvery{3000};
  // The longest that awaitEvents waits for a sync: a disk that does not
  // answer holds the viewer up once, not at every report.
  std::chrono::milliseconds longestSyncWait{2000};
};

// The journal as the viewer runs it. Rows are made on the thread that tells
// of an event or a report, each stamped from the clock given here; event
// rows are also written there at once, so that a row is in the file before
// the screen shows its trip. A writer thread of the journal's own writes the
// value rows, makes the rows of intervals and bursts that are over, syncs
// the files and tries a failed folder again. It reads the clock too, for
// those rows and for a log-gap row.
class Journal {
 public:
  Journal(JournalFiles& files, Clock& clock, JournalSettings settings, JournalTiming timing = {});
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Claims the folder, opens events.csv and starts the writer. Empty on
  // success, otherwise why the folder cannot be used.
  std::string open();

  void event(EventKind kind, Text message, std::optional<Real> value = std::nullopt,
             std::optional<Real> frequency = std::nullopt);
  // The six values of a sampled report.
  void sample(const std::array<Real, 6>& values);
  void lineRestart(LineRestart kind);
  // Returns once the event rows told so far are on stable storage; at once
  // while they cannot be written (they wait in memory then).
  void awaitEvents();

  // Writes and syncs what is left, stops the writer and says what the run
  // could not keep.
  LossReport finish();

 private:
  using Steady = std::chrono::steady_clock;
  void writerLoop();
  Steady::time_point wakeTime(Steady::time_point nextWrite, Steady::time_point nextRetry);

  JournalFiles& files_;
  Clock& clock_;
  JournalTiming timing_;
  JournalCore core_;
  std::mutex mutex_;
  std::condition_variable wake_;    // the writer waits on it
  std::condition_variable synced_;  // awaitEvents waits on it
  bool kicked_ = false;             // something for the writer to do
  bool stopping_ = false;
  bool syncStalled_ = false;  // the last wait for a sync ran out
  bool running_ = false;
  std::thread writer_;
};

}  // namespace rocof
