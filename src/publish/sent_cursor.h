#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rocof {

// The file beside the journal that says how far the broker has
// acknowledged its events: the seq of the last event row that it took,
// every row before it taken too. This is its name unless the publisher's
// settings give another.
inline constexpr std::string_view SentCursorFileName = "mqtt-sent";

// "acknowledged-seq 42\n".
std::string sentCursorText(std::uint64_t seq);

// The seq of the file's text; nothing when the text is not one that
// sentCursorText makes.
std::optional<std::uint64_t> parseSentCursor(std::string_view text);

}  // namespace rocof
