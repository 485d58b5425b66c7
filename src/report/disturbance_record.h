#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rocof {

// One sample of a disturbance record as the report reads it back from the
// record's files: the two channels it plots, scaled. Not the records layer's
// RecordSample, which is the processed report a record is written from.
struct PlottedSample {
  std::int64_t unixMs = 0;
  std::optional<double> frequency;     // the first analog channel, Hz
  std::optional<double> rocofPresent;  // the fifth, Hz/s
};

// The scaling of a record's analog channels and the time of its first
// sample, from its configuration file (COMTRADE, one channel a line:
// `An,ch_id,ph,ccbm,uu,a,b,...`, a value being a * x + b).
struct RecordLayout {
  std::vector<double> a;
  std::vector<double> b;
  std::int64_t firstSampleMs = 0;
};

// Reads the configuration file's text; returns why it cannot, or nothing.
std::string readRecordLayout(std::string_view cfg, RecordLayout& layout);

// One row of the ASCII data file (`n,timestamp_us,A1..An,D1..`, CR LF
// ends); a sample of the missing-value code 99999 has no value.
std::optional<PlottedSample> plottedSample(const RecordLayout& layout, std::string_view row);

// Whether a name from a trip row may name a record: a plain file name, not a
// path, either the record's own name (its files' name without .cfg and
// .dat, as the journal writes it) or its configuration file's (.cfg).
bool isRecordName(std::string_view name);

// The name of a record's files without their ending (.cfg or .dat), for a
// name that isRecordName takes.
std::string recordStem(std::string_view name);

}  // namespace rocof
