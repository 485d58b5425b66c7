#include "journal/journal.h"

#include <algorithm>
#include <vector>

namespace rocof {

Journal::Journal(JournalFiles& files, Clock& clock, JournalSettings settings, JournalTiming timing)
    : files_(files), clock_(clock), timing_(timing), core_(files, settings) {}

Journal::~Journal() {
  finish();
}

std::string Journal::open() {
  std::lock_guard lock(mutex_);
  if (std::string error = core_.open(); !error.empty()) return error;
  running_ = true;
  kicked_ = true;  // a new folder or file is synced at once
  writer_ = std::thread([this] { writerLoop(); });
  return {};
}

void Journal::event(EventKind kind, Text message, std::optional<Real> value,
                    std::optional<Real> frequency) {
  EventRow row{clock_.unixMilliseconds(), kind, value, frequency, std::move(message),
               clock_.synchronized()};
  std::lock_guard lock(mutex_);
  core_.addEvent(std::move(row));
  kicked_ = true;
  wake_.notify_one();
}

void Journal::sample(const std::array<Real, 6>& values) {
  const ValueRow row{clock_.unixMilliseconds(), values};
  std::lock_guard lock(mutex_);
  const bool hadDeadline = core_.nextDeadline().has_value();
  const bool hadValues = core_.valuesWaiting();
  core_.addSample(row);
  // The writer is told only when it has something new to plan for: the
  // first waiting value row, the first interval to close, a buffer filling
  // up. Most reports wake nobody.
  if (core_.failing()) return;
  if ((!hadDeadline && core_.nextDeadline()) || (!hadValues && core_.valuesWaiting()) ||
      core_.waitingRows() * 2 >= core_.bufferRows()) {
    kicked_ = true;
    wake_.notify_one();
  }
}

void Journal::lineRestart(LineRestart kind) {
  const std::int64_t now = clock_.unixMilliseconds();
  std::unique_lock lock(mutex_);
  const bool opens = !core_.burstOpen(kind);
  bool clockSynchronized = true;
  if (opens) {
    // Only the first restart of a burst needs the clock's state; a flooded
    // line restarts thousands of times a second.
    lock.unlock();
    clockSynchronized = clock_.synchronized();
    lock.lock();
  }
  core_.addLineRestart(kind, now, clockSynchronized);
  if (opens) {
    kicked_ = true;
    wake_.notify_one();
  }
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
  {
    std::lock_guard lock(mutex_);
    if (running_) {
      stopping_ = true;
      wake_.notify_one();
    }
  }
  if (writer_.joinable()) writer_.join();
  std::lock_guard lock(mutex_);
  running_ = false;
  return core_.losses();
}

Journal::Steady::time_point Journal::wakeTime(Steady::time_point nextWrite,
                                              Steady::time_point nextRetry) {
  Steady::time_point wakeAt = Steady::time_point::max();
  if (core_.failing()) {
    wakeAt = nextRetry;
  } else if (core_.valuesWaiting()) {
    wakeAt = nextWrite;
  }
  if (const auto deadline = core_.nextDeadline()) {
    // The clock's deadline as a wait; at most a second, in case the clock
    // is set meanwhile.
    const std::int64_t wait =
        std::clamp<std::int64_t>(*deadline - clock_.unixMilliseconds(), 0, 1000);
    wakeAt = std::min(wakeAt, Steady::now() + std::chrono::milliseconds(wait));
  }
  return wakeAt;
}

void Journal::writerLoop() {
  std::unique_lock lock(mutex_);
  Steady::time_point nextWrite = Steady::now();
  Steady::time_point nextRetry = Steady::now() + timing_.retryEvery;
  for (;;) {
    if (!stopping_ && !kicked_) {
      wake_.wait_until(lock, wakeTime(nextWrite, nextRetry),
                       [this] { return stopping_ || kicked_; });
    }
    kicked_ = false;
    const bool stopping = stopping_;
    const Steady::time_point now = Steady::now();
    const std::int64_t nowMs = clock_.unixMilliseconds();
    core_.closeDue(nowMs);
    if (stopping) core_.closeAll();
    if (core_.failing()) {
      // At the end, one more try at once, whenever the last one was.
      if (stopping || now >= nextRetry) {
        core_.retry(nowMs, clock_.synchronized());
        nextRetry = now + timing_.retryEvery;
      }
    } else if (core_.waitingRows() > 0) {
      core_.writePending(nowMs, clock_.synchronized());
      nextWrite = now + timing_.writeEvery;
    }
    // Syncs run without the lock, so that the viewer's thread can go on
    // making and writing rows while the disk works.
    bool synced = false;
    for (int round = 0; round < 3; ++round) {
      const std::vector<JournalCore::SyncJob> jobs = core_.takeSyncJobs();
      if (jobs.empty()) break;
      lock.unlock();
      std::vector<std::string> results;
      results.reserve(jobs.size());
      for (const auto& job : jobs) {
        results.push_back(job.folder ? files_.syncFolder() : files_.sync(job.handle));
      }
      lock.lock();
      for (std::size_t i = 0; i < jobs.size(); ++i) core_.syncDone(jobs[i], results[i]);
      synced = true;
      if (!stopping) break;
    }
    core_.closeRetired();
    if (synced) syncStalled_ = false;
    synced_.notify_all();
    if (stopping) return;
  }
}

}  // namespace rocof
