#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/clock.h"
#include "common/real.h"
#include "common/result.h"
#include "common/text.h"
#include "journal/journal_core.h"
#include "journal/journal_files.h"

namespace rocof {

struct JournalTiming {
  // How often waiting value rows are written, at the most: they are in the
  // file within a second.
  std::chrono::milliseconds writeEvery{900};
  // How often a failed folder is tried again.
  std::chrono::milliseconds retryEvery{3000};
  // The longest that awaitEvents waits for a sync: a disk that does not
  // answer holds the viewer up once, not at every report.
  std::chrono::milliseconds longestSyncWait{2000};
  // The longest that finish() waits for the last writes: a disk that does
  // not answer must not keep the viewer from ending.
  std::chrono::milliseconds longestFinish{10000};
  // How often the writer looks whether its files still have their names (a
  // log rotation renames them away), at the most.
  std::chrono::milliseconds nameCheckEvery{1000};
  // How often the values file is synced, at the most: a sync costs the disk
  // and the processor more than the rows themselves, and a power cut may
  // cost the value rows of these last seconds. Event rows are synced at
  // once, whatever this says.
  std::chrono::milliseconds syncValuesEvery{10000};
};

// The journal as the viewer runs it. Rows are made on the thread that tells
// of an event or a report, each stamped from the clock given here; event
// rows are also written there at once, so that a row is in the file before
// the screen shows its trip. A writer thread of the journal's own writes the
// value rows, makes the rows of intervals and bursts that are over, syncs
// the files, replaces the seq file after event rows were synced (once a
// pass, and after awaitEvents was let go) and tries a failed folder again. It reads the clock too,
// for those rows and for a log-gap row, so the clock must be safe to read from another thread. An
// end event closes the open interval and bursts first, so that it is the last row of its run. About
// once a second the writer looks whether its files were renamed or removed, and begins new ones.
// Threads: every call but finish() is for the thread that tells of the run;
// rowsLostSoFar() may be called from any thread and never waits.
class Journal {
 public:
  Journal(JournalFiles& files, Clock& clock, JournalSettings settings, JournalTiming timing = {});
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Claims the folder, opens events.csv and starts the writer. Empty on
  // success, otherwise why the folder cannot be used.
  [[nodiscard]] Problem open();

  // An event row; returns its seq when it went into events.csv at once,
  // nothing while the journal cannot write (the row waits, and gets its seq
  // when it is written). `record` names a trip's disturbance record.
  std::optional<std::uint64_t> event(EventKind kind, Text message,
                                     std::optional<Real> value = std::nullopt,
                                     std::optional<Real> frequency = std::nullopt,
                                     Text record = {});
  // The same, stamped by the caller: the row of an event that other
  // outputs tell with the same stamp.
  std::optional<std::uint64_t> event(EventRow row);
  // The six values of a sampled report.
  void sample(const MeasurementSet& values);
  void lineRestart(LineRestart kind);
  // A report whose processing failed with the error `code`.
  void reportRejected(int code);
  // The same, stamped by the caller; the clock's state, when given, is that
  // of the first restart or rejection of a burst.
  void lineRestart(LineRestart kind, std::int64_t unixMs, std::optional<bool> clockSynchronized);
  void reportRejected(int code, std::int64_t unixMs, std::optional<bool> clockSynchronized);
  // Returns once the event rows told so far are on stable storage; at once
  // while they cannot be written (they wait in memory then).
  void awaitEvents();

  // Writes and syncs what is left, stops the writer and says what the run
  // could not keep. When the disk does not finish within the longest wait,
  // the report says so (`stuck`) and counts the rows not yet kept as lost;
  // the writer is then still blocked in the operating system, and the
  // process should end without waiting for it (destroying the journal
  // waits).
  [[nodiscard]] LossReport finish();

  // The rows lost so far (dropped from a full buffer, or written but not
  // kept by a failed sync), from any thread and without waiting: while the
  // journal is busy, the count last read.
  [[nodiscard]] std::uint64_t rowsLostSoFar();

 private:
  using Steady = std::chrono::steady_clock;
  void writerLoop();
  // When the writer wakes by itself next, for what waits and what it expects.
  // When the writer's own work is due next.
  struct Deadlines {
    Steady::time_point write;      // value rows
    Steady::time_point retry;      // a failed folder
    Steady::time_point nameCheck;  // the files' names
    Steady::time_point valueSync;  // the values file
  };
  Steady::time_point plan(const Deadlines& due, bool expectValues, bool expectInterval);
  void tellWriter(bool& flag);
  // Tells the writer of a row or interval that needs a pass by `needed`,
  // unless it plans one by then anyway.
  void wakeWriterBy(Steady::time_point needed);

  Clock& clock_;
  JournalTiming timing_;
  JournalCore core_;
  std::mutex mutex_;
  std::condition_variable wake_;    // the writer waits on it
  std::condition_variable synced_;  // awaitEvents waits on it
  bool syncWanted_ = false;         // event rows were written: sync them now
  bool urgent_ = false;             // the buffer fills up: write now
  bool replan_ = false;             // something new to wait for
  bool stopping_ = false;
  Steady::time_point plannedWake_ = Steady::time_point::min();  // while it sleeps
  bool syncStalled_ = false;                                    // the last wait for a sync ran out
  bool running_ = false;
  bool writerDone_ = false;
  std::thread writer_;
  std::atomic<std::uint64_t> lostSoFar_{0};
};

}  // namespace rocof
