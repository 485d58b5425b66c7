#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/measurement_set.h"
#include "common/real.h"
#include "common/text.h"
#include "records/clock_condition.h"

namespace rocof {

enum class RecordTrigger { VectorShift, Rocof };

// One processed report in a record: when it was shown, its six values in
// the order of the live-values row, and whether a trip of either kind was
// taken in it.
struct RecordSample {
  std::int64_t unixMs = 0;
  MeasurementSet values{};
  bool vectorTrigger = false;
  bool rocofTrigger = false;
};

// The record of a trip: the reports around it, what names it and what its
// configuration says of the station and the clock.
struct DisturbanceRecord {
  Text name;  // the file name without its extension: "20261226T071500.123Z-vector"
  std::int64_t triggerUnixMs = 0;
  RecordTrigger trigger = RecordTrigger::VectorShift;
  ClockState clock;
  std::vector<RecordSample> samples;
};

// "20261226T071500.123Z-vector" or "...-rocof": the instant of the trip in
// UTC and its kind.
Text recordName(std::int64_t unixMs, RecordTrigger trigger);

}  // namespace rocof
