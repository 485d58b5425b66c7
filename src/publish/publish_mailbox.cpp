#include "publish/publish_mailbox.h"

#include <algorithm>
#include <utility>

namespace rocof {

bool PublishMailbox::values(const MeasurementSet& values, SteadyTime now) {
  {
    const std::lock_guard lock(mutex_);
    newestValues_ = values;
    valuesChanged_ = true;
  }
  // Only when a values message is due: most reports wake nothing.
  return now.time_since_epoch().count() >= valuesDue_.load();
}

void PublishMailbox::event(OutboxEvent event) {
  const std::lock_guard lock(mutex_);
  queue_.push(std::move(event));
}

void PublishMailbox::journalEvent(std::uint64_t seq) {
  const std::lock_guard lock(mutex_);
  if (!firstJournalSeqSeen_) {
    firstJournalSeqSeen_ = true;
    if (seq <= acknowledgedSeq_) rewind_ = true;
  }
  newestJournalSeq_ = std::max(newestJournalSeq_.load(), seq);
}

void PublishMailbox::requestStop(SteadyTime by) {
  const std::lock_guard lock(mutex_);
  if (!stopBy_) stopBy_ = by;
}

std::optional<std::string> PublishMailbox::awaitEnd(std::chrono::milliseconds longest) {
  std::unique_lock lock(mutex_);
  if (!ended_.wait_for(lock, longest, [this] { return report_.has_value(); })) return std::nullopt;
  return report_;
}

std::uint64_t PublishMailbox::unsentEvents() const {
  if (journal_) {
    const std::uint64_t newest = std::max(newestJournalSeq_.load(), newestReadSeq_.load());
    const std::uint64_t acknowledged = acknowledgedSeq_.load();
    return newest > acknowledged ? newest - acknowledged : 0;
  }
  const std::lock_guard lock(mutex_);
  return queue_.size() + inWindow_.load();
}

std::optional<MeasurementSet> PublishMailbox::takeValues() {
  const std::lock_guard lock(mutex_);
  if (!newestValues_ || !valuesChanged_) return std::nullopt;
  valuesChanged_ = false;
  return newestValues_;
}

void PublishMailbox::valuesDueAt(SteadyTime due) {
  valuesDue_ = due.time_since_epoch().count();
}

std::optional<OutboxEvent> PublishMailbox::takeEvent(std::uint64_t& lost) {
  const std::lock_guard lock(mutex_);
  auto event = queue_.pop();
  lost += queue_.takeLost();
  return event;
}

void PublishMailbox::giveBack(std::vector<OutboxEvent> events) {
  const std::lock_guard lock(mutex_);
  queue_.pushFront(std::move(events));
}

bool PublishMailbox::takeRewind() {
  const std::lock_guard lock(mutex_);
  return std::exchange(rewind_, false);
}

std::optional<SteadyTime> PublishMailbox::stopBy() const {
  const std::lock_guard lock(mutex_);
  return stopBy_;
}

void PublishMailbox::ended(std::string report) {
  {
    const std::lock_guard lock(mutex_);
    report_ = std::move(report);
  }
  ended_.notify_all();
}

}  // namespace rocof
