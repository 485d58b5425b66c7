#include "report/time_argument.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rocof {
namespace {

// 2026-12-22T00:00:00Z
constexpr std::int64_t Day22 = 1797897600000;

struct TimeCase {
  std::string text;
  bool endOfDay;
  std::optional<std::int64_t> unixMs;
};

TEST(TimeArgument, ReadsRfc3339TimesAndDates) {
  const std::vector<TimeCase> cases = {
      {"2026-12-22", false, Day22},
      {"2026-12-22", true, Day22 + 86400000},
      {"2026-12-22T18:11:51Z", false, Day22 + 65511000},
      {"2026-12-22T18:11:51Z", true, Day22 + 65511000},
      {"2026-12-22t18:11:51z", false, Day22 + 65511000},
      {"2026-12-22 18:11:51Z", false, Day22 + 65511000},
      {"2026-12-22T18:11:51.204Z", false, Day22 + 65511204},
      {"2026-12-22T18:11:51.2Z", false, Day22 + 65511200},
      {"2026-12-22T18:11:51.2049Z", false, Day22 + 65511204},
      {"2026-12-22T19:11:51+01:00", false, Day22 + 65511000},
      {"2026-12-22T12:41:51-05:30", false, Day22 + 65511000},
      {"2024-02-29", false, 1709164800000},
      {"1970-01-01T00:00:00Z", false, 0},
  };
  for (const TimeCase& c : cases) EXPECT_EQ(timeArgument(c.text, c.endOfDay), c.unixMs) << c.text;
}

TEST(TimeArgument, RefusesWhatIsNotATime) {
  for (const std::string text :
       {"", "yesterday", "2026-12-32", "2026-13-01", "2025-02-29", "2026-12-22T18:11:51",
        "2026-12-22T24:00:00Z", "2026-12-22T18:11Z", "2026-12-22T18:11:51.Z",
        "2026-12-22T18:11:51+0100", "2026-12-22T18:11:51Zjunk", "2026/12/22", "26-12-22",
        "1797897600000"}) {
    EXPECT_EQ(timeArgument(text, false), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace rocof
