#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace rocof {

// A time of the command line: an RFC 3339 time ("2026-12-22T18:11:51Z",
// "2026-12-22T19:11:51.250+01:00", 't', 'z' or a blank in place of 'T'
// allowed) or a UTC date ("2026-12-22"). A date names its first instant, or
// with `endOfDay` the first instant of the next day, so that `--to` of a date
// takes the whole day.
std::optional<std::int64_t> timeArgument(std::string_view text, bool endOfDay);

}  // namespace rocof
