#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "journal/burst_folding.h"
#include "journal/journal_files.h"
#include "journal/journal_rows.h"
#include "journal/row_buffer.h"
#include "journal/value_sampling.h"

namespace rocof {

struct JournalSettings {
  std::int64_t valueIntervalMs = 1000;  // 0: a value row for every sampled report
  std::size_t bufferRows = 4096;        // rows kept while the folder cannot be written
  std::int64_t burstQuietMs = 1000;     // a burst of restarts ends after this long without one
  std::int64_t burstLongestMs = 60000;  // ... or when it has lasted this long
};

// The two kinds of line trouble that restart a poll cycle.
enum class LineRestart { LineError, Overflow };

// What a run could not keep.
struct LossReport {
  RowCounts dropped;                 // dropped from the full buffer
  RowCounts unwritten;               // still waiting to be written at the end
  RowCounts unconfirmed;             // written, but the sync that was to keep them failed
  std::vector<std::string> reasons;  // the distinct failures, oldest first
  bool stuck = false;                // the disk did not finish the last writes in time
  RowCounts total() const;
  [[nodiscard]] bool any() const { return stuck || total().total() > 0; }
};

// "3 event rows and 240 value rows were lost (File too large)".
[[nodiscard]] Text describeLosses(const LossReport& losses);

// The journal's rows and files, without threads: what a report, a trip or a
// restart becomes, which rows wait, when they are written, and what a failed
// write leaves. Times are given by the caller.
//
// events.csv: one row per event, numbered by `seq` on from the greater of
// the last complete row of the file and the seq file, the journal's own
// record of the last seq written: a new events.csv, after the old one was
// rotated away, goes on from there. values-YYYY-MM-DD.csv: the value rows of each UTC day.
// Each row is appended with one write; a write that fails leaves the rows
// waiting in a bounded buffer, and the journal fails as a whole until a
// retry opens its files again. Rows dropped meanwhile are stated by a
// log-gap row once writing works again.
class JournalCore {
 public:
  JournalCore(JournalFiles& files, JournalSettings settings);
  ~JournalCore();
  JournalCore(const JournalCore&) = delete;
  JournalCore& operator=(const JournalCore&) = delete;

  // Claims the folder and opens events.csv, cutting a torn last row of it
  // and of the newest values file, and reads the seq file (one that holds
  // no seq is passed over). A file whose first line is not the journal's
  // header is refused, and left as it was. Empty on success, otherwise why
  // not.
  [[nodiscard]] Problem open();

  // An event row; written at once unless the journal is failing.
  void addEvent(EventRow row);
  // A sampled report; kept as the sampling interval says, written later.
  void addSample(const ValueRow& row);
  void addLineRestart(LineRestart kind, std::int64_t unixMs, bool clockSynchronized);
  // A report whose processing failed with `code`; folded into bursts per
  // code, as restarts are.
  void addRejected(int code, std::int64_t unixMs, bool clockSynchronized);
  // Makes rows of the intervals and bursts that are over at `nowMs`.
  void closeDue(std::int64_t nowMs);
  // Makes rows of the waiting sample and the open bursts (at the end).
  void closeAll();
  // When the next interval or burst is over.
  [[nodiscard]] std::optional<std::int64_t> nextDeadline() const;
  // When the sampling interval that holds `unixMs` ends; none without one.
  [[nodiscard]] std::optional<std::int64_t> intervalEnd(std::int64_t unixMs) const {
    return sampling_.intervalEnd(unixMs);
  }

  // Writes what waits, events first; a log-gap row stamped `nowMs` follows
  // the events when rows were dropped. Nothing while failing.
  void writePending(std::int64_t nowMs, bool clockSynchronized);
  // While failing: claims the folder and opens events.csv again, then
  // writes what waits.
  void retry(std::int64_t nowMs, bool clockSynchronized);
  [[nodiscard]] bool failing() const { return failing_; }
  // The last pass, at the end: writes what waits as writePending (or retry)
  // does, but a waiting end row last of all, after a log-gap row that states
  // the rows that could not be written, whenever events.csv takes them.
  void writeLast(std::int64_t nowMs, bool clockSynchronized);
  // Begins a new file for each open one that no longer has its name (a log
  // rotation renamed or removed it): its header first, then the rows that
  // come, events numbered on.
  void followNames();

  struct SyncJob {
    bool folder = false;
    JournalFiles::Handle handle = -1;
    RowCounts rows;                        // the rows that the sync keeps
    std::optional<std::uint64_t> lastSeq;  // the seq file is to hold this seq
  };
  // The syncs that are due: each file written since its last sync (the
  // current values file only with `values`), and the folder after a file
  // was created.
  [[nodiscard]] std::vector<SyncJob> takeSyncJobs(bool values = true);
  // The seq file's replacement, when event rows were written since it was
  // last replaced (or last tried): taken after the rows' syncs, so that it
  // names rows on the disk, and once a pass, not once a row.
  [[nodiscard]] std::optional<SyncJob> takeSeqJob();
  // Does a job's work, and says why it failed; without the caller's lock,
  // as it only calls the files' sync, syncFolder and replaceWhole.
  [[nodiscard]] std::string runSyncJob(const SyncJob& job);
  // A seq file that could not be replaced is tried again with the next
  // event rows; it costs no row, and the rows' file still holds their seq.
  void syncDone(const SyncJob& job, const std::string& error);
  // Closes files given up (after a failure, or the values file of a past
  // day) once their syncs are done.
  void closeRetired();

  // Event rows written but not yet on stable storage.
  [[nodiscard]] bool eventsAwaitSync() const;
  // The current values file was written since its last sync was taken.
  [[nodiscard]] bool valuesAwaitSync() const { return values_ && values_->dirty; }
  [[nodiscard]] std::size_t waitingRows() const { return buffer_.size(); }
  [[nodiscard]] std::size_t bufferRows() const { return buffer_.capacity(); }
  [[nodiscard]] bool burstOpen(LineRestart kind) const {
    return bursts_[static_cast<std::size_t>(kind)].deadline().has_value();
  }
  [[nodiscard]] bool rejectionBurstOpen(int code) const {
    const auto found = rejections_.find(code);
    return found != rejections_.end() && found->second.deadline().has_value();
  }
  [[nodiscard]] bool valuesWaiting() const { return !buffer_.values().empty(); }
  [[nodiscard]] bool gapWaiting() const { return !buffer_.gap().empty(); }
  [[nodiscard]] std::uint64_t nextSeq() const { return nextSeq_; }
  [[nodiscard]] LossReport losses() const;
  // Rows written but not yet on stable storage.
  RowCounts unsyncedRows() const;

 private:
  struct OpenFile {
    JournalFiles::Handle handle = -1;
    std::string name;
    std::uint64_t size = 0;
    bool dirty = false;    // written since its last sync was taken
    bool syncing = false;  // a sync is running
    RowCounts unsynced;    // rows written since its last sync was taken
    RowCounts inSync;      // rows the running sync keeps
  };

  [[nodiscard]] std::optional<OpenFile> openFile(const std::string& name, std::string& error);
  // Refuses a file whose first line is not `header`; `where` names it.
  [[nodiscard]] std::string checkHeader(const OpenFile& file, std::string_view header,
                                        const std::string& where);
  [[nodiscard]] std::string cutTornRow(OpenFile& file, bool recoverSeq);
  // Appends whole rows; `kept`, when given, tells how many of the text's
  // bytes stay in the file (the whole rows before a cut, after a failure).
  [[nodiscard]] std::string appendRow(OpenFile& file, const Text& text,
                                      std::size_t* kept = nullptr);
  // Appends to the file, or to a new one of its name when it was renamed or
  // removed.
  [[nodiscard]] std::string appendTo(std::optional<OpenFile>& file, const Text& text,
                                     std::size_t* kept = nullptr);
  // Gives the file up and opens its name anew.
  [[nodiscard]] bool renew(std::optional<OpenFile>& file, std::string& error);
  void writeEvents();
  // The log-gap row of the rows dropped and, at the end, of the value rows
  // left unwritten.
  void writeGapRow(std::int64_t nowMs, bool clockSynchronized, const DroppedRows& unwritten = {});
  // Claims the folder and opens events.csv again after a failure.
  [[nodiscard]] bool reopenEvents();
  void writeValues();
  void fail(const std::string& reason);
  void retire(std::optional<OpenFile>& file);
  void noteDrops(const RowCounts& before);
  OpenFile* fileWithHandle(JournalFiles::Handle handle);
  EventRow burstRow(LineRestart kind, const Burst& burst) const;
  static EventRow rejectedRow(int code, const Burst& burst);

  JournalFiles& files_;
  JournalSettings settings_;
  RowBuffer buffer_;
  ValueSampling sampling_;
  std::array<BurstFolding, 2> bursts_;
  std::map<int, BurstFolding> rejections_;  // by error code
  std::optional<OpenFile> events_;
  std::optional<OpenFile> values_;
  std::vector<OpenFile> retired_;
  bool folderNeedsSync_ = false;
  bool folderSyncing_ = false;
  std::uint64_t nextSeq_ = 1;
  std::uint64_t seqKept_ = 0;   // what the seq file holds
  std::uint64_t seqTried_ = 0;  // the seq of the last replacement taken
  bool seqSaving_ = false;
  bool failing_ = false;
  std::string failure_;
  std::vector<std::string> gapReasons_;
  std::vector<std::string> reasons_;
  RowCounts unconfirmed_;
};

}  // namespace rocof
