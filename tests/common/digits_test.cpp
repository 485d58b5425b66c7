#include "common/digits.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <vector>

namespace rocof {
namespace {

struct DigitsCase {
  std::int64_t value;
  int width;
  const char* text;
};

TEST(AppendDigits, PadsToTheWidthAndKeepsEveryDigit) {
  const std::vector<DigitsCase> cases = {
      {0, 4, "0000"},
      {7, 2, "07"},
      {59, 2, "59"},
      {5, 3, "005"},
      {812, 4, "0812"},
      {2026, 4, "2026"},
      {12345, 4, "12345"},  // longer than the width: written in full
      {-5, 4, "-5"},        // negative: as it is, without zeros
      {-12345, 4, "-12345"},
      {std::numeric_limits<std::int64_t>::max(), 4, "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), 4, "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    Text text = "at ";
    appendDigits(text, c.value, c.width);
    EXPECT_EQ(text, Text("at ") + c.text) << c.value << " in " << c.width;
  }
}

TEST(AppendLastDigits, WritesExactlyTheWidth) {
  const std::vector<DigitsCase> cases = {
      {0, 2, "00"},
      {7, 2, "07"},
      {60, 2, "60"},
      {812, 4, "0812"},
      {2099, 4, "2099"},
      {100, 2, "00"},
      {12345, 4, "2345"},
      {-5, 4, "0005"},  // the magnitude, without a sign
      {-1979, 4, "1979"},
      {INT_MIN, 2, "48"},
      {std::numeric_limits<std::int64_t>::min(), 4, "5808"},
      {std::numeric_limits<std::int64_t>::max(), 18, "223372036854775807"},
      {1, 18, "000000000000000001"},
  };
  for (const auto& c : cases) {
    Text text = "on ";
    appendLastDigits(text, c.value, c.width);
    EXPECT_EQ(text, Text("on ") + c.text) << c.value << " in " << c.width;
  }
}

}  // namespace
}  // namespace rocof
