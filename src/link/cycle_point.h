#pragma once

#include <cstdint>

namespace rocof {

// The two places of a poll cycle where it looks at the queue to decide what
// it takes: the drain, which throws away what is waiting, and the read of a
// receive window, once 62 characters are waiting.
enum class CyclePoint { Drain, Window };

// What a look at the queue saw, in one step: the characters waiting, and how
// many the receiver has handed the queue since it was cleared (those it
// dropped when full included), which places the look in the line's stream.
struct QueueLook {
  int waiting = 0;
  std::uint64_t received = 0;
};

}  // namespace rocof
