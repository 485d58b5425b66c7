#pragma once

#include <string_view>

#include "common/text.h"
#include "records/disturbance_record.h"

namespace rocof {

// Who made a record: the station name (the relay's name) and the recording
// device ("rocof-viewer 0.1.0"). Neither may hold a comma or a line end.
struct RecordSource {
  Text station;
  Text device;
};

// The configuration file of a record (C37.111-2013, ASCII data), each line
// ended by CR LF: the station line; 6 analog and 2 status channels; the
// nominal line frequency nearer to the reports (50 or 60); no fixed rate,
// the samples' own time stamps carry the timing; the first sample's and the
// trigger's UTC stamps; ASCII; time multiplier 1; time code 0 and the local
// code; the time-quality code and the leap-second flag.
Text configurationText(const DisturbanceRecord& record, const RecordSource& source);

// The data file: per sample its number from 1, its time in microseconds
// from the first sample (ascending even when the clock stepped back), the
// six analog codes and the two status values, each line ended by CR LF.
// A status value is 1 from its trip's report on while the trip holds (the
// tripped value is not 0).
Text dataText(const DisturbanceRecord& record);

// Both files' text, the values' codes made once for both.
struct RecordText {
  Text configuration;
  Text data;
};
RecordText recordText(const DisturbanceRecord& record, const RecordSource& source);

// The nominal frequency of the line for the reports' frequencies: 50 or 60,
// the nearer to their mean (50 when none is known).
int nominalFrequency(const DisturbanceRecord& record);

// "26/12/2026,07:15:00.123000": a configuration stamp of a UTC instant.
Text recordStamp(std::int64_t unixMs);

inline constexpr std::string_view ConfigurationExtension = ".cfg";
inline constexpr std::string_view DataExtension = ".dat";

}  // namespace rocof
