#pragma once

#include <array>

#include "common/text.h"

namespace rocof {

// Text slots 0 to 10; the framer writes only slots 1 to 6, which hold fields
// 1 to 6 of a report when it completes. Never cleared between poll cycles.
inline constexpr int LineTableSize = 11;
using LineTable = std::array<Text, LineTableSize>;

}  // namespace rocof
