#pragma once

#include <optional>
#include <string_view>

#include "link/line_settings.h"

namespace rocof {

// The device part of a port description: "COM1:" is port 1, "COM2:" port 2.
// Returns nothing when the description names no serial port.
[[nodiscard]] std::optional<int> portNumberOf(std::string_view description);

// The settings that the fields after the device name select, starting from
// the defaults: speed, parity letter, data bits, stop bits, then option words.
// Returns nothing when the fields are not well formed.
[[nodiscard]] std::optional<LineSettings> parseLineSettings(std::string_view description);

// Whether an access mode text is one of the letters A, B, I, O or R.
[[nodiscard]] bool isAccessModeLetter(std::string_view mode);

}  // namespace rocof
