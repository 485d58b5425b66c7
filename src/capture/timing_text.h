#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/cycle_point.h"

namespace rocof {

// The timing file beside a capture, in the style of util-linux script's
// advanced timing log: one line per entry, its kind letter, the delay in
// seconds since the entry before it (six decimals), then the entry's own
// fields.
//
//   H 0.000000 START_TIME 2026-12-24 07:48:05.123+00:00   header: a name and its value
//   O 0.064583 62                                 62 characters received
//   E 0.000000 line-error                         the next character came with a line error
//   E 1.250000 port-lost                          the device went away
//   E 3.500000 port-back                          ... and was opened again
//   L 0.000210 drain 4650                         the viewer's drain looked at the queue
//   L 0.064410 window 4712                        ... and its read of a window did
//
// An L line tells where the viewer's poll cycle looked at its receive queue:
// when the receiver had handed it that many characters of the capture. It
// may come a line or two before or after the O line that holds its
// character, as the receiver and the viewer write them from their own
// threads. A timing file without L lines (an older one) is played as if the
// viewer had taken each window as soon as its characters had come.
struct TimingLine {
  enum class Kind { Header, Output, LineError, PortLost, PortBack, Look };
  Kind kind = Kind::Output;
  std::int64_t delayMicros = 0;
  std::uint64_t count = 0;               // Output: characters in the capture file; Look: received
  std::string name;                      // Header
  std::string value;                     // Header: the rest of the line
  CyclePoint point = CyclePoint::Drain;  // Look: where the viewer looked
};

inline constexpr std::string_view StartTimeHeader = "START_TIME";
// "synced" when the clock that gave the start time was kept in step with a
// time source, "unsynced" otherwise.
inline constexpr std::string_view ClockHeader = "CLOCK";
// Longest line the reader takes; the writer's lines are far shorter.
inline constexpr std::size_t LongestTimingLine = 4096;

// Seconds with six decimals: 1500000 gives "1.500000".
[[nodiscard]] std::string formatDelay(std::int64_t micros);

// One line without its line end; nullopt with `problem` set when malformed.
[[nodiscard]] std::optional<TimingLine> parseTimingLine(std::string_view line,
                                                        std::string& problem);

// The line for an entry, with its line end.
[[nodiscard]] std::string timingLineText(const TimingLine& line);

// Outside text as a message quotes it: a control character, DEL or a byte
// beyond ASCII as \xNN (a NUL would cut the message short).
[[nodiscard]] std::string shownText(std::string_view text);

// The instants a start time may name: those of the years 1980 to 2099,
// which the viewer's clock shows, in microseconds since 1970 (UTC).
inline constexpr std::int64_t EarliestStartMicros = 315532800LL * 1000000;
inline constexpr std::int64_t LatestStartMicros = 4102444800LL * 1000000 - 1;

// A UTC instant in microseconds since 1970 as "2026-12-24 07:48:05.123+00:00"
// (milliseconds, truncated).
[[nodiscard]] std::string formatStartTime(std::int64_t unixMicros);

// Reads "YYYY-MM-DD HH:MM:SS[.fraction](Z|+HH:MM|-HH:MM|+HHMM|-HHMM)", with
// "T" also accepted between date and time; nullopt when malformed.
[[nodiscard]] std::optional<std::int64_t> parseStartTime(std::string_view text);

}  // namespace rocof
