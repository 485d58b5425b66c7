#include "journal/journal.h"

#include <algorithm>
#include <vector>

namespace rocof {

Journal::Journal(JournalFiles& files, Clock& clock, JournalSettings settings, JournalTiming timing)
    : clock_(clock), timing_(timing), core_(files, settings) {}

Journal::~Journal() {
  static_cast<void>(finish());
  if (writer_.joinable()) writer_.join();
}

Problem Journal::open() {
  std::lock_guard lock(mutex_);
  if (Problem error = core_.open()) return error;
  running_ = true;
  syncWanted_ = true;  // a new folder or file is synced at once
  writer_ = std::thread([this] { writerLoop(); });
  return {};
}

std::optional<std::uint64_t> Journal::event(EventKind kind, Text message, std::optional<Real> value,
                                            std::optional<Real> frequency, Text record) {
  EventRow row{clock_.unixMilliseconds(), kind, value, frequency, std::move(message),
               clock_.synchronized()};
  row.record = std::move(record);
  return event(std::move(row));
}

std::optional<std::uint64_t> Journal::event(EventRow row) {
  const EventKind kind = row.kind;
  std::lock_guard lock(mutex_);
  // Bursts over by this row's time end before it, whenever the writer would
  // have noticed (a replay's clock runs ahead of it). The end is the last
  // row: the bursts and the interval still open end before it, and the rows
  // that wait are written before it (what cannot be written is stated
  // before it by the writer's last pass).
  core_.closeDue(row.unixMs);
  if (kind == EventKind::End) {
    core_.closeAll();
    if (!core_.failing()) core_.writePending(row.unixMs, row.clockSynchronized);
  }
  const std::uint64_t before = core_.nextSeq();
  core_.addEvent(std::move(row));
  tellWriter(syncWanted_);
  // Rows are written oldest first, and the new row is the newest: it is in
  // the file when every waiting row was written.
  if (core_.failing() || core_.nextSeq() == before) return std::nullopt;
  return core_.nextSeq() - 1;
}

void Journal::tellWriter(bool& flag) {
  if (flag) return;  // told already
  flag = true;
  wake_.notify_one();
}

void Journal::sample(const MeasurementSet& values) {
  const ValueRow row{clock_.unixMilliseconds(), values};
  std::lock_guard lock(mutex_);
  const bool hadDeadline = core_.nextDeadline().has_value();
  const bool hadValues = core_.valuesWaiting();
  core_.addSample(row);
  if (core_.failing()) return;
  if (core_.waitingRows() * 2 >= core_.bufferRows()) {
    tellWriter(urgent_);
    return;
  }
  // Most reports wake nobody: the writer has planned its next pass already.
  const Steady::time_point now = Steady::now();
  if (!hadValues && core_.valuesWaiting()) wakeWriterBy(now + timing_.writeEvery);
  if (const auto deadline = core_.nextDeadline(); deadline && !hadDeadline) {
    wakeWriterBy(now + std::chrono::milliseconds(*deadline - row.unixMs));
  }
}

void Journal::lineRestart(LineRestart kind) {
  const std::int64_t now = clock_.unixMilliseconds();
  lineRestart(kind, now, std::nullopt);
}

void Journal::lineRestart(LineRestart kind, std::int64_t unixMs,
                          std::optional<bool> clockSynchronized) {
  std::unique_lock lock(mutex_);
  // A burst over by now ends here, so that this restart begins a new one
  // with the clock's state of its own.
  core_.closeDue(unixMs);
  const bool opens = !core_.burstOpen(kind);
  bool synchronizedNow = clockSynchronized.value_or(true);
  if (opens && !clockSynchronized) {
    // Only the first restart of a burst needs the clock's state; a flooded
    // line restarts thousands of times a second.
    lock.unlock();
    synchronizedNow = clock_.synchronized();
    lock.lock();
  }
  core_.addLineRestart(kind, unixMs, synchronizedNow);
  if (const auto deadline = core_.nextDeadline(); opens && deadline) {
    wakeWriterBy(Steady::now() + std::chrono::milliseconds(*deadline - unixMs));
  }
}

void Journal::reportRejected(int code) {
  const std::int64_t now = clock_.unixMilliseconds();
  reportRejected(code, now, std::nullopt);
}

void Journal::reportRejected(int code, std::int64_t unixMs, std::optional<bool> clockSynchronized) {
  std::unique_lock lock(mutex_);
  const bool opens = !core_.rejectionBurstOpen(code);
  bool synchronizedNow = clockSynchronized.value_or(true);
  if (opens && !clockSynchronized) {
    lock.unlock();
    synchronizedNow = clock_.synchronized();
    lock.lock();
  }
  core_.addRejected(code, unixMs, synchronizedNow);
  if (const auto deadline = core_.nextDeadline(); opens && deadline) {
    wakeWriterBy(Steady::now() + std::chrono::milliseconds(*deadline - unixMs));
  }
}

void Journal::wakeWriterBy(Steady::time_point needed) {
  // A little late is fine: the rows keep their own times.
  constexpr std::chrono::milliseconds Slack{50};
  if (needed + Slack < plannedWake_) tellWriter(replan_);
}

void Journal::awaitEvents() {
  std::unique_lock lock(mutex_);
  if (!running_ || syncStalled_) return;
  const bool done = synced_.wait_for(lock, timing_.longestSyncWait, [this] {
    return core_.failing() || !core_.eventsAwaitSync();
  });
  if (!done) syncStalled_ = true;
}

LossReport Journal::finish() {
  std::unique_lock lock(mutex_);
  if (running_) {
    stopping_ = true;
    wake_.notify_one();
    if (!synced_.wait_for(lock, timing_.longestFinish, [this] { return writerDone_; })) {
      LossReport report = core_.losses();
      const RowCounts unsynced = core_.unsyncedRows();
      report.unconfirmed.events += unsynced.events;
      report.unconfirmed.values += unsynced.values;
      const auto wait = timing_.longestFinish.count();
      report.reasons.push_back(
          "the disk did not finish writing within " +
          (wait % 1000 == 0 ? std::to_string(wait / 1000) + " s" : std::to_string(wait) + " ms"));
      report.stuck = true;
      return report;
    }
    running_ = false;
  }
  lock.unlock();
  if (writer_.joinable()) writer_.join();
  lock.lock();
  return core_.losses();
}

Journal::Steady::time_point Journal::plan(const Deadlines& due, bool expectValues,
                                          bool expectInterval) {
  const Steady::time_point now = Steady::now();
  const std::int64_t nowMs = clock_.unixMilliseconds();
  // A time of the clock as a wait; at most a second, in case the clock is
  // set meanwhile.
  const auto inClockTime = [&](std::int64_t unixMs) {
    return now + std::chrono::milliseconds(std::clamp<std::int64_t>(unixMs - nowMs, 0, 1000));
  };
  Steady::time_point wakeAt = Steady::time_point::max();
  if (core_.failing()) {
    wakeAt = due.retry;
  } else {
    wakeAt = due.nameCheck;
    if (core_.valuesWaiting() || expectValues) wakeAt = std::min(wakeAt, due.write);
    if (core_.valuesAwaitSync()) wakeAt = std::min(wakeAt, due.valueSync);
  }
  if (const auto deadline = core_.nextDeadline()) {
    wakeAt = std::min(wakeAt, inClockTime(*deadline));
  } else if (const auto end = core_.intervalEnd(nowMs); end && expectInterval) {
    // The next report will most likely open an interval that ends there.
    wakeAt = std::min(wakeAt, inClockTime(*end));
  }
  return wakeAt;
}

std::uint64_t Journal::rowsLostSoFar() {
  if (const std::unique_lock lock(mutex_, std::try_to_lock); lock.owns_lock()) {
    const LossReport losses = core_.losses();
    lostSoFar_.store(losses.dropped.total() + losses.unconfirmed.total(),
                     std::memory_order_relaxed);
  }
  return lostSoFar_.load(std::memory_order_relaxed);
}

void Journal::writerLoop() {
  std::unique_lock lock(mutex_);
  const Steady::time_point begun = Steady::now();
  Deadlines due{begun, begun + timing_.retryEvery, begun + timing_.nameCheckEvery,
                begun + timing_.syncValuesEvery};
  // What the last pass saw coming: value rows of every report, or reports
  // whose interval closed. The next pass is planned for them beforehand, so
  // that a report need not wake the writer.
  bool expectValues = false;
  bool expectInterval = false;
  for (;;) {
    if (!stopping_ && !syncWanted_ && !urgent_) {
      const Steady::time_point wakeAt = plan(due, expectValues, expectInterval);
      plannedWake_ = wakeAt;
      replan_ = false;
      wake_.wait_until(lock, wakeAt,
                       [this] { return stopping_ || syncWanted_ || urgent_ || replan_; });
      plannedWake_ = Steady::time_point::min();  // awake: plans again before it sleeps
      if (replan_ && !stopping_ && !syncWanted_ && !urgent_ && Steady::now() < wakeAt) continue;
    }
    const bool stopping = stopping_;
    const Steady::time_point now = Steady::now();
    const std::int64_t nowMs = clock_.unixMilliseconds();
    const std::size_t waiting = core_.waitingRows();
    core_.closeDue(nowMs);
    if (stopping) core_.closeAll();
    // An interval that is over gives its row at once: it came at the end of
    // a second (or more) of reports.
    const bool closed = core_.waitingRows() != waiting;
    expectInterval = closed;
    const bool writeNow = stopping || urgent_ || closed;
    syncWanted_ = urgent_ = false;
    // The look is taken early by a pass that comes anyway, so that a
    // streaming viewer's writer wakes once a second, not twice.
    if (!core_.failing() && now + timing_.nameCheckEvery / 2 >= due.nameCheck) {
      core_.followNames();
      due.nameCheck = now + timing_.nameCheckEvery;
    }
    if (stopping) {
      // At the end, one more try at once, whenever the last one was.
      core_.writeLast(nowMs, clock_.synchronized());
    } else if (core_.failing()) {
      if (now >= due.retry) {
        core_.retry(nowMs, clock_.synchronized());
        due.retry = now + timing_.retryEvery;
      }
    } else if (writeNow || now >= due.write) {
      // Only the rows of every report come without an interval to close.
      expectValues = core_.valuesWaiting() && !core_.nextDeadline();
      if (core_.waitingRows() > 0) {
        core_.writePending(nowMs, core_.gapWaiting() ? clock_.synchronized() : true);
      }
      due.write = now + timing_.writeEvery;
    }
    // Syncs run without the lock, so that the viewer's thread can go on
    // making and writing rows while the disk works.
    bool synced = false;
    const bool syncValues = stopping || now >= due.valueSync;
    if (syncValues) due.valueSync = now + timing_.syncValuesEvery;
    for (int round = 0; round < 3; ++round) {
      const std::vector<JournalCore::SyncJob> jobs = core_.takeSyncJobs(syncValues);
      if (jobs.empty()) break;
      lock.unlock();
      std::vector<std::string> results;
      results.reserve(jobs.size());
      for (const auto& job : jobs) {
        results.push_back(core_.runSyncJob(job));
      }
      lock.lock();
      for (std::size_t i = 0; i < jobs.size(); ++i) core_.syncDone(jobs[i], results[i]);
      synced = true;
      if (!stopping) break;
    }
    core_.closeRetired();
    if (synced) syncStalled_ = false;
    // The rows are kept now: the viewer's thread does not wait for the seq
    // file's replacement as well.
    if (!stopping) synced_.notify_all();
    if (const auto job = core_.takeSeqJob()) {
      lock.unlock();
      const std::string result = core_.runSyncJob(*job);
      lock.lock();
      core_.syncDone(*job, result);
    }
    if (stopping) {
      writerDone_ = true;
      synced_.notify_all();
      return;
    }
  }
}

}  // namespace rocof
