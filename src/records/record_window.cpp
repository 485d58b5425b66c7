#include "records/record_window.h"

#include <algorithm>
#include <utility>

namespace rocof {

RecordWindow::RecordWindow(RecordWindowSettings settings)
    : settings_(settings),
      ringCapacity_(
          static_cast<std::size_t>(std::max(settings.preSeconds, 0)) * MostReportsPerSecond + 1),
      recordCapacity_(ringCapacity_ + static_cast<std::size_t>(LongestAfterTriggerMs / 1000) *
                                          MostReportsPerSecond) {}

RecordWindow::Tripped RecordWindow::trip(std::int64_t unixMs, RecordTrigger kind,
                                         const ClockState& clock) {
  Tripped result;
  if (open_ && unixMs > openEndMs_) result.closed = close();
  if (open_) {
    openEndMs_ =
        std::max(openEndMs_, std::min<std::int64_t>(unixMs + settings_.postSeconds * 1000LL,
                                                    open_->triggerUnixMs + LongestAfterTriggerMs));
  } else {
    DisturbanceRecord record;
    record.name = recordName(unixMs, kind);
    record.triggerUnixMs = unixMs;
    record.trigger = kind;
    record.clock = clock;
    const std::int64_t from = unixMs - settings_.preSeconds * 1000LL;
    for (const RecordSample& sample : ring_) {
      if (sample.unixMs >= from) record.samples.push_back(sample);
    }
    open_ = std::move(record);
    result.opened = true;
    openEndMs_ =
        unixMs + std::min<std::int64_t>(settings_.postSeconds * 1000LL, LongestAfterTriggerMs);
  }
  (kind == RecordTrigger::VectorShift ? pendingVector_ : pendingRocof_) = true;
  result.name = open_->name;
  return result;
}

std::optional<DisturbanceRecord> RecordWindow::sample(std::int64_t unixMs,
                                                      const MeasurementSet& values) {
  std::optional<DisturbanceRecord> closed;
  // The report of a trip belongs to the trip's record, whenever it comes.
  const bool tripReport = pendingVector_ || pendingRocof_;
  if (open_ && unixMs > openEndMs_ && !tripReport) closed = close();
  RecordSample sample{unixMs, values, std::exchange(pendingVector_, false),
                      std::exchange(pendingRocof_, false)};
  if (open_) {
    open_->samples.push_back(sample);
    // A clock that stands still or steps back holds a record open no
    // longer than its reports' room.
    if (open_->samples.size() >= recordCapacity_) closed = close();
  }
  sample.vectorTrigger = sample.rocofTrigger = false;
  ring_.push_back(sample);
  const std::int64_t from = unixMs - settings_.preSeconds * 1000LL;
  while (!ring_.empty() && (ring_.size() > ringCapacity_ || ring_.front().unixMs < from)) {
    ring_.pop_front();
  }
  return closed;
}

std::optional<DisturbanceRecord> RecordWindow::finish() {
  pendingVector_ = pendingRocof_ = false;
  return close();
}

std::optional<DisturbanceRecord> RecordWindow::close() {
  std::optional<DisturbanceRecord> closed = std::move(open_);
  open_.reset();
  return closed;
}

}  // namespace rocof
