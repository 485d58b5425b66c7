#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace rocof {

// A whole number from `low` to `high`, written in decimal digits only: no
// sign, no blanks, no other character; leading zeros are allowed ("007" is
// 7). Empty text, and a number beyond the range of the result, are refused.
[[nodiscard]] std::optional<std::uint64_t> wholeNumber(
    std::string_view text, std::uint64_t low = 0,
    std::uint64_t high = std::numeric_limits<std::uint64_t>::max());

}  // namespace rocof
