#include "platform/wait_plan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace rocof {
namespace {

using namespace std::chrono_literals;

constexpr auto Character = std::chrono::nanoseconds(1041667);  // 9600 baud, 10 bits

TEST(WaitPlan, TheCharacterTimeCountsOneStopBitWhateverTheLineIsSetFor) {
  LineSettings viewer;
  viewer.speed = 9600;
  viewer.parity = 'N';
  viewer.dataBits = 8;
  viewer.stopBits = 2;
  EXPECT_EQ(WaitPlan::characterTime(viewer), std::chrono::nanoseconds(1041666));
  viewer.parity = 'E';
  viewer.dataBits = 7;
  viewer.speed = 300;
  EXPECT_EQ(WaitPlan::characterTime(viewer), std::chrono::nanoseconds(33333333));
}

// Pieces of input at given moments, and what the plan then does.
struct Piece {
  std::chrono::microseconds at;
  int arrived;
};

WaitPlan planAfter(const std::vector<Piece>& pieces) {
  WaitPlan plan(Character);
  const auto start = WaitPlan::TimePoint{};
  for (const Piece& piece : pieces) plan.looked(start + piece.at, piece.arrived, 62);
  return plan;
}

std::vector<Piece> oneByOne(int count, std::chrono::microseconds from = 0us) {
  std::vector<Piece> pieces;
  for (int i = 0; i < count; ++i) pieces.push_back({from + i * 1042us, 1});
  return pieces;
}

TEST(WaitPlan, ASourceShowsItKeepsToTheLinesPaceOnlyAfterARunOfPacedPieces) {
  struct Case {
    std::string what;
    std::vector<Piece> pieces;
    bool paced;
  };
  std::vector<Piece> burstThenTrickle = {{0us, 1}, {20000us, 61}};
  for (const Piece& piece : oneByOne(40, 21000us)) burstThenTrickle.push_back(piece);
  std::vector<Piece> trickleThenBurst = oneByOne(70);
  trickleThenBurst.push_back({75000us, 30});
  const Case cases[] = {
      {"nothing seen yet", {}, false},
      {"sixty-three characters one by one", oneByOne(63), false},
      {"sixty-four characters one by one", oneByOne(64), true},
      {"pieces of ten every ten milliseconds",
       {{0us, 10},
        {10000us, 10},
        {20000us, 10},
        {30000us, 10},
        {40000us, 10},
        {50000us, 10},
        {60000us, 10},
        {70000us, 10}},
       true},
      {"a late writer catching up by three", {{0us, 1}, {5000us, 7}, {6000us, 1}}, false},
      {"a burst of 61 after a pause, then a trickle", burstThenTrickle, false},
      {"a burst after a paced run", trickleThenBurst, false},
      {"a flood", {{0us, 1}, {10us, 4095}, {20us, 4095}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(planAfter(c.pieces).paced(), c.paced);
  }
}

TEST(WaitPlan, APacedWaitSleepsThroughAllButTheLastCharacterThenWaitsForWhatIsLacking) {
  WaitPlan plan = planAfter(oneByOne(64));
  ASSERT_TRUE(plan.paced());
  plan.begin();
  WaitPlan::Step step = plan.next(62);
  EXPECT_EQ(step.sleep, Character * 61);
  // After the sleep, 61 came: the last is waited for as input (VMIN 1).
  plan.looked(WaitPlan::TimePoint{} + 67000us + Character * 61, 61, 1);
  EXPECT_TRUE(plan.paced());
  step = plan.next(1);
  EXPECT_EQ(step.sleep.count(), 0);
  EXPECT_EQ(step.readyCount, 1);
  // A late source leaves more lacking: one sleep per wait, then VMIN says how many.
  plan.begin();
  EXPECT_EQ(plan.next(62).sleep, Character * 61);
  plan.looked(WaitPlan::TimePoint{} + 200000us, 55, 7);
  step = plan.next(7);
  EXPECT_EQ(step.sleep.count(), 0);
  EXPECT_EQ(step.readyCount, 7);
}

TEST(WaitPlan, ASleepThatFindsNothingOrTheWholeWindowEndsTheSleeping) {
  struct Case {
    std::string what;
    int arrived;
    int lacking;
    bool paced;
  };
  const Case cases[] = {
      {"all but one came", 61, 1, true},
      {"a slower source", 40, 22, true},
      {"the line went quiet", 0, 62, false},
      {"the window came before the sleep ended", 62, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WaitPlan plan = planAfter(oneByOne(64));
    plan.begin();
    ASSERT_GT(plan.next(62).sleep.count(), 0);
    plan.looked(WaitPlan::TimePoint{} + 67000us + Character * 61, c.arrived, c.lacking);
    EXPECT_EQ(plan.paced(), c.paced);
  }
}

TEST(WaitPlan, WhatIsLackingIsAskedForAsOneReadyCountUpToTheLargestVmin) {
  WaitPlan plan = planAfter(oneByOne(64));
  plan.begin();
  (void)plan.next(400);  // the sleep
  plan.looked(WaitPlan::TimePoint{} + 500000us, 60, 340);
  EXPECT_EQ(plan.next(340).readyCount, WaitPlan::MostReadyCount);
}

}  // namespace
}  // namespace rocof
