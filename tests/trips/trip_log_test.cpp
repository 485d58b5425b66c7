/*
 * Checks how trip messages fill a ring of eight slots and in which order they are listed. Messages
 * carry rising whole numbers as their values, so each text shows which call wrote it. Slots 1 to 8
 * take the messages in turn, slot 0 stays empty, and a newestSlot of 0 marks a log without
 * messages.
 */
#include "trips/trip_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "trips/scripted_clock.h"
#include "trips/trip_detector.h"

namespace rocof {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The R.O.C.O.F. message for a whole tripped value, stamped with the fixed clock.
Text rocofMessage(int value) {
  // The second space before the number belongs to the value text, which has one for values of 1
  // and above; the helper therefore fits only positive whole values.
  return "R.O.C.O.F. Trip of  " + std::to_string(value) + ".00 Hz/second at 14:03:27 on 06-21-1994";
}

class TripRing : public ::testing::Test {
 protected:
  // Both ends are included, so addMessages(1, 8) fills the ring exactly once.
  void addMessages(int first, int last) {
    for (int value = first; value <= last; ++value) {
      addTripMessage(log, clock, TripKind::Rocof, static_cast<Real>(value));
    }
  }

  TripLog log;
  ScriptedClock clock{{MidsummerAfternoon}};
};

TEST_F(TripRing, StartsEmptyAndListsNothing) {
  EXPECT_EQ(log.newestSlot, 0);
  EXPECT_THAT(listTripMessages(log), IsEmpty());
}

TEST_F(TripRing, FillsFromSlotOneAndListsOnlyTheFilledSlots) {
  addMessages(1, 1);
  EXPECT_EQ(log.newestSlot, 1);
  EXPECT_EQ(log.slots[1], rocofMessage(1));
  EXPECT_TRUE(log.slots[0].empty());

  addMessages(2, 3);
  EXPECT_EQ(log.newestSlot, 3);
  EXPECT_THAT(listTripMessages(log),
              ElementsAre(rocofMessage(1), rocofMessage(2), rocofMessage(3)));
}

TEST_F(TripRing, NinthMessageReplacesTheFirstAndTheListingStartsAtSlotTwo) {
  addMessages(1, 8);
  EXPECT_EQ(log.newestSlot, 8);
  EXPECT_EQ(log.slots[8], rocofMessage(8));

  // The slot after 8 is 1, so message 9 overwrites message 1 and message 2 becomes the oldest.
  addMessages(9, 9);
  EXPECT_EQ(log.newestSlot, 1);
  EXPECT_EQ(log.slots[1], rocofMessage(9));
  EXPECT_EQ(log.slots[2], rocofMessage(2));
  EXPECT_TRUE(log.slots[0].empty());
  EXPECT_THAT(listTripMessages(log),
              ElementsAre(rocofMessage(2), rocofMessage(3), rocofMessage(4), rocofMessage(5),
                          rocofMessage(6), rocofMessage(7), rocofMessage(8), rocofMessage(9)));
}

TEST_F(TripRing, AFullRingIsListedFromTheSlotAfterTheNewest) {
  // Messages 9 to 11 land in slots 1 to 3, which leaves message 4 in slot 4 as the oldest and
  // first in the list.
  addMessages(1, 11);
  EXPECT_EQ(log.newestSlot, 3);
  EXPECT_THAT(listTripMessages(log),
              ElementsAre(rocofMessage(4), rocofMessage(5), rocofMessage(6), rocofMessage(7),
                          rocofMessage(8), rocofMessage(9), rocofMessage(10), rocofMessage(11)));
}

TEST(FollowingTripSlot, WrapsFromEightToOne) {
  // Slot 0 is only a starting point: it leads to 1, and the wrap never returns to it.
  EXPECT_EQ(followingTripSlot(0), 1);
  EXPECT_EQ(followingTripSlot(7), 8);
  EXPECT_EQ(followingTripSlot(8), 1);
}

}  // namespace
}  // namespace rocof
