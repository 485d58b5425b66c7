#pragma once

#include <chrono>

namespace rocof {

// An instant of the steady clock. The publisher's pure code is handed the
// time and never reads a clock of its own, so that a test can set it.
using SteadyTime = std::chrono::steady_clock::time_point;

}  // namespace rocof
