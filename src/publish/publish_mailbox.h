#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/measurement_set.h"
#include "common/real.h"
#include "publish/event_queue.h"
#include "publish/outbox_event.h"
#include "publish/steady_time.h"

namespace rocof {

// What the run's threads and the publisher's thread hand each other: the
// newest values, the events of a run without a journal (a bounded
// `EventQueue`), the journal's newest seq, the request to end and the
// sentence the end leaves; and, the other way, whether the broker is
// connected and how far it acknowledged.
// Threads: every member may be called from any thread; the hand-over takes
// the mailbox's lock for a moment, the readings are lock-free atomics, and
// only awaitEnd() waits (for the publisher's thread to end).
class PublishMailbox {
 public:
  // `journal`: the events are the journal's rows, counted by their seq;
  // otherwise they wait here, at most `queueCapacity`.
  PublishMailbox(std::size_t queueCapacity, bool journal)
      : queue_(queueCapacity), journal_(journal) {}

  // --- Handed in by the run.
  // The newest values; true when the publisher's thread should be woken for
  // them: a values message is due at `now`.
  [[nodiscard]] bool values(const MeasurementSet& values, SteadyTime now);
  void event(OutboxEvent event);
  // The journal wrote the event row `seq`. The first one at or below the
  // cursor tells that the journal is not the one the cursor was made for:
  // its rows are all sent again.
  void journalEvent(std::uint64_t seq);
  // The run ends: the publisher ends by `by` (the first request's time
  // holds).
  void requestStop(SteadyTime by);
  // Waits up to `longest` for the publisher's thread to end: the sentence it
  // left, or nothing when it did not end in time.
  [[nodiscard]] std::optional<std::string> awaitEnd(std::chrono::milliseconds longest);

  // --- Read from any thread.
  [[nodiscard]] bool connected() const { return connected_.load(); }
  [[nodiscard]] std::uint64_t unsentEvents() const;

  // --- The publisher's thread.
  // The newest values when they changed since they were last taken.
  [[nodiscard]] std::optional<MeasurementSet> takeValues();
  // When the next values message is due.
  void valuesDueAt(SteadyTime due);
  // The oldest waiting event of a run without a journal; `lost` grows by
  // those pushed out of the full queue before it.
  [[nodiscard]] std::optional<OutboxEvent> takeEvent(std::uint64_t& lost);
  // Events to send again first, oldest first.
  void giveBack(std::vector<OutboxEvent> events);
  // Whether the journal's rows are all to be sent again (once per request).
  [[nodiscard]] bool takeRewind();
  [[nodiscard]] std::optional<SteadyTime> stopBy() const;
  void showConnected(bool connected) { connected_ = connected; }
  // The cursor: also before the publisher's thread starts, as loaded.
  void showAcknowledged(std::uint64_t seq) { acknowledgedSeq_ = seq; }
  void showNewestRead(std::uint64_t seq) { newestReadSeq_ = seq; }
  void showInWindow(std::size_t count) { inWindow_ = count; }
  // The publisher's thread is done, leaving this sentence (or none).
  void ended(std::string report);

 private:
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  std::optional<MeasurementSet> newestValues_;
  bool valuesChanged_ = false;
  EventQueue queue_;
  bool firstJournalSeqSeen_ = false;
  bool rewind_ = false;
  std::optional<SteadyTime> stopBy_;
  std::optional<std::string> report_;

  const bool journal_;
  std::atomic<bool> connected_{false};
  std::atomic<std::uint64_t> newestJournalSeq_{0};
  std::atomic<std::uint64_t> newestReadSeq_{0};
  std::atomic<std::uint64_t> acknowledgedSeq_{0};
  std::atomic<std::size_t> inWindow_{0};
  // When the next values message is due, as the steady clock's count.
  std::atomic<SteadyTime::rep> valuesDue_{SteadyTime::min().time_since_epoch().count()};
};

}  // namespace rocof
