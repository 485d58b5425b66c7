#include "journal/burst_folding.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace rocof {
namespace {

struct Step {
  std::int64_t at;
  bool restart;  // a restart at `at`, or only a look at the time
  std::optional<Burst> ended;
};

bool sameBurst(const std::optional<Burst>& a, const std::optional<Burst>& b) {
  if (!a || !b) return a.has_value() == b.has_value();
  return a->firstMs == b->firstMs && a->lastMs == b->lastMs && a->count == b->count;
}

TEST(BurstFolding, GivesOneBurstPerRunOfRestarts) {
  BurstFolding folding(1000, 5000);
  const std::vector<Step> steps = {
      {100, true, std::nullopt},
      {400, true, std::nullopt},
      {1399, true, std::nullopt},  // 999 ms after the last: the same burst
      {2000, false, std::nullopt},
      {2399, false, Burst{100, 1399, 3}},  // a second without one: over
      {2500, true, std::nullopt},
      {3600, true, Burst{2500, 2500, 1}},  // 1100 ms later: a new burst
      {4500, true, std::nullopt},
      {5400, true, std::nullopt},
      {6300, true, std::nullopt},
      {7200, true, std::nullopt},
      {8100, true, std::nullopt},
      {8600, true, Burst{3600, 8100, 6}},  // the longest a burst lasts is reached
      {8601, false, std::nullopt},
  };
  for (const auto& step : steps) {
    const auto ended = step.restart ? folding.note(step.at, true) : folding.closeIfOver(step.at);
    EXPECT_TRUE(sameBurst(ended, step.ended)) << "at " << step.at;
  }
  EXPECT_EQ(folding.deadline(), 9600);
  EXPECT_TRUE(sameBurst(folding.close(), Burst{8600, 8600, 1}));
  EXPECT_EQ(folding.deadline(), std::nullopt);
}

TEST(BurstFolding, KeepsTheClockStateOfTheFirstRestart) {
  BurstFolding folding(1000, 60000);
  static_cast<void>(folding.note(0, false));
  static_cast<void>(folding.note(10, true));
  const auto burst = folding.close();
  ASSERT_TRUE(burst);
  EXPECT_FALSE(burst->clockSynchronized);
  EXPECT_EQ(burst->count, 2u);
}

TEST(BurstFolding, EndsAtTheQuietTimeOrTheLongest) {
  BurstFolding folding(1000, 1500);
  static_cast<void>(folding.note(0, true));
  EXPECT_EQ(folding.deadline(), 1000);
  static_cast<void>(folding.note(900, true));
  EXPECT_EQ(folding.deadline(), 1500);  // the longest comes first
}

}  // namespace
}  // namespace rocof
