#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "records/disturbance_record.h"

namespace rocof {

struct RecordWindowSettings {
  int preSeconds = 10;   // the reports kept from before the trip
  int postSeconds = 10;  // the reports kept after the last trip of a record
};

// A record ends at the latest this long after its first trip, however many
// trips extend it.
inline constexpr std::int64_t LongestAfterTriggerMs = 60000;
// The most reports a second the window keeps for: far above a line's pace,
// it bounds the memory when a clock stands still or steps back.
inline constexpr std::size_t MostReportsPerSecond = 200;

// The window of records, without threads or files: a ring of the reports
// of the last PRE seconds, and the record that a trip opens. Times are given
// by the caller. A trip within the open record's window extends it (up to
// 60 s after its first trip); a trip after it closes it and opens another.
// A record closes at the first report later than its window, or at finish.
class RecordWindow {
 public:
  explicit RecordWindow(RecordWindowSettings settings);

  struct Tripped {
    Text name;                                // the record the trip belongs to
    bool opened = false;                      // the trip opened it
    std::optional<DisturbanceRecord> closed;  // a record that the trip closed
  };

  // A trip was taken at `unixMs`; its report is the next one sampled.
  Tripped trip(std::int64_t unixMs, RecordTrigger kind, const ClockState& clock);
  // A report was shown; returns the record that it closes, if any.
  std::optional<DisturbanceRecord> sample(std::int64_t unixMs, const MeasurementSet& values);
  // The run ends: the open record with what it has.
  std::optional<DisturbanceRecord> finish();

  bool recordOpen() const { return open_.has_value(); }
  std::size_t ringSize() const { return ring_.size(); }
  std::size_t ringCapacity() const { return ringCapacity_; }

 private:
  std::optional<DisturbanceRecord> close();

  RecordWindowSettings settings_;
  std::size_t ringCapacity_;
  std::size_t recordCapacity_;
  std::deque<RecordSample> ring_;
  std::optional<DisturbanceRecord> open_;
  std::int64_t openEndMs_ = 0;
  bool pendingVector_ = false;
  bool pendingRocof_ = false;
};

}  // namespace rocof
