#pragma once

namespace rocof {

// Every poll cycle takes exactly this many characters from the serial link.
inline constexpr int ReceiveWindowLength = 62;

}  // namespace rocof
