#pragma once

#include <cstdint>
#include <string_view>

#include "common/real.h"
#include "common/text.h"

namespace rocof {

// The shortest decimal text that reads back as the same single: 10.1 for
// the single nearest 10.1, 0.35 for the single nearest 0.35.
[[nodiscard]] Text shortestDecimal(Real value);

// An instant given in milliseconds since 1970-01-01 00:00:00 UTC, as RFC 3339
// in UTC with milliseconds: "2026-12-24T07:29:09.123Z".
[[nodiscard]] Text utcTimeText(std::int64_t unixMs);

// The UTC date of an instant: "2026-12-24".
[[nodiscard]] Text utcDateText(std::int64_t unixMs);

// A field of a comma-separated row: as it is, or in double quotes with its
// quotes doubled when it holds a comma, a quote or a line end (RFC 4180).
[[nodiscard]] Text csvField(std::string_view text);

// The text with every byte outside printable ASCII replaced by '?', so that
// a row stays one line of ASCII whatever a name holds.
[[nodiscard]] Text printableAscii(std::string_view text);

// The text without its trailing blanks.
[[nodiscard]] std::string_view withoutTrailingBlanks(std::string_view text);

}  // namespace rocof
