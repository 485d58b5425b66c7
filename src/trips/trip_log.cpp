#include "trips/trip_log.h"

namespace rocof {

int followingTripSlot(int slot) {
  // Anything outside 1 to 7 starts the ring again at slot 1, so that a slot
  // index taken from here always lies inside the table.
  if (slot < 1 || slot >= TripLogCapacity) return 1;
  return slot + 1;
}

const Text& newestTripMessage(const TripLog& log) {
  return log.slots[static_cast<std::size_t>(log.newestSlot)];
}

void forEachTripMessage(const TripLog& log, const std::function<void(const Text&)>& visit) {
  int slot = followingTripSlot(log.newestSlot);
  for (int step = 0; step < TripLogCapacity; ++step) {
    const Text& message = log.slots[static_cast<std::size_t>(slot)];
    if (!message.empty()) visit(message);
    slot = followingTripSlot(slot);
  }
}

std::vector<Text> listTripMessages(const TripLog& log) {
  std::vector<Text> messages;
  forEachTripMessage(log, [&](const Text& message) { messages.push_back(message); });
  return messages;
}

}  // namespace rocof
