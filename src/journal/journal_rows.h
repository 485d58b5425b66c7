#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/measurement_set.h"
#include "common/real.h"
#include "common/text.h"

namespace rocof {

// What an event row records. End stays the last: parseEventName reads the
// kinds up to it.
enum class EventKind {
  Start,       // the run begins: the port and the version
  VectorTrip,  // a vector-shift trip message
  RocofTrip,   // a R.O.C.O.F. trip message
  LineError,   // poll cycles restarted by line errors, folded per burst
  Overflow,    // poll cycles restarted by receive queue overflows, folded per burst
  PortLost,    // the serial device went away
  PortBack,    // the serial device came back
  Rejected,    // reports whose processing failed (an error code), folded per burst
  LogGap,      // rows the journal could not write, or a record an earlier run lost
  End,         // the run ends: how
};

// The word in the `event` column.
[[nodiscard]] std::string_view eventName(EventKind kind);
// The kind that a word of the `event` column names; none for a word the
// journal does not write (a row of a later version, or not the journal's).
[[nodiscard]] std::optional<EventKind> parseEventName(std::string_view name);

struct EventRow {
  std::int64_t unixMs = 0;
  EventKind kind = EventKind::Start;
  std::optional<Real> value;      // the tripped value, for a trip
  std::optional<Real> frequency;  // the frequency of the same report, for a trip
  Text message;
  bool clockSynchronized = true;
  Text record = {};  // the name of the trip's disturbance record, for a trip
};

// The six values of a sampled report, in the order of the live-values row.
struct ValueRow {
  std::int64_t unixMs = 0;
  MeasurementSet values{};
};

inline constexpr std::string_view EventsFileName = "events.csv";
// The journal's own state: the last seq that went into an events file, one
// line, so that seq goes on after events.csv was rotated away.
inline constexpr std::string_view SeqFileName = "seq";
inline constexpr std::string_view EventsHeader =
    "time_utc,unix_ms,seq,event,value,frequency_hz,message,clock,record\n";
inline constexpr std::string_view ValuesHeader =
    "time_utc,unix_ms,frequency_hz,vector_limit_deg,vector_tripped_deg,rocof_limit_hz_s,"
    "rocof_present_hz_s,rocof_tripped_hz_s\n";

// One whole row with its line end.
[[nodiscard]] Text eventRowText(const EventRow& row, std::uint64_t seq);
[[nodiscard]] Text valueRowText(const ValueRow& row);

// The text of the seq file, and the seq that a text of it holds (none when
// it is not one).
[[nodiscard]] Text seqFileText(std::uint64_t seq);
[[nodiscard]] std::optional<std::uint64_t> seqInFileText(std::string_view text);

// "values-2026-12-24.csv": the file of the instant's UTC date.
[[nodiscard]] Text valuesFileName(std::int64_t unixMs);
// Whether a name is that of a values file.
[[nodiscard]] bool isValuesFileName(std::string_view name);

}  // namespace rocof
