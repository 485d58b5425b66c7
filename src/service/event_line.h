#pragma once

#include <string_view>

#include "common/text.h"
#include "service/event_notice.h"

namespace rocof {

// The text with every byte that could break a line or a field written
// visibly, as C writes it: a backslash as \\, a line feed as \n, a carriage
// return as \r, a tab as \t, any other control character as \xHH. Other
// bytes stay as they are.
[[nodiscard]] Text escapedText(std::string_view text);

// A notice as one plain line, without its line end: the time in RFC 3339
// UTC, the event's name, its message, and for a trip the frequency:
// "2026-12-22T18:11:53.318Z vector-trip: Vector Trip of  10.10 Degrees at
// 18:11:53 on 12-22-2026, frequency 49.99625 Hz".
[[nodiscard]] Text eventLine(const EventNotice& notice);

}  // namespace rocof
