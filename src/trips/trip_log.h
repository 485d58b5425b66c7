#pragma once

#include <array>
#include <functional>
#include <vector>

#include "common/text.h"

namespace rocof {

inline constexpr int TripLogCapacity = 8;

// The last eight trip messages, written in ring order 1, 2, ..., 8, 1, ...;
// once all eight slots are used each new message replaces the oldest. Slot 0
// is never used. A slot is empty only until its first message; `newestSlot`
// is the slot of the most recent message, 0 while there has been none. The
// log is created once and never cleared.
struct TripLog {
  std::array<Text, TripLogCapacity + 1> slots;
  int newestSlot = 0;
};

// The slot that follows `slot` in ring order: 8 is followed by 1, and so is 0
// (the empty log).
[[nodiscard]] int followingTripSlot(int slot);

// The message of `newestSlot`; empty while there has been none.
const Text& newestTripMessage(const TripLog& log);

// Hands each message to `visit`, from oldest to newest: the eight slots read
// from the one after `newestSlot` on, the empty ones passed over. The screen
// lists the log through this walk.
void forEachTripMessage(const TripLog& log, const std::function<void(const Text&)>& visit);

// The messages from oldest to newest, as forEachTripMessage hands them over.
[[nodiscard]] std::vector<Text> listTripMessages(const TripLog& log);

}  // namespace rocof
