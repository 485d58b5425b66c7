#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rocof {

// Splits one row of comma-separated text (RFC 4180, without its line end)
// into `fields`, reusing their storage. A quoted field may hold commas and
// doubled quotes. Returns false when a quote is left open or stray text
// follows a closing quote.
[[nodiscard]] bool splitCsvRow(std::string_view row, std::vector<std::string>& fields);

}  // namespace rocof
