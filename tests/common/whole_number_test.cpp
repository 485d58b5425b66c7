#include "common/whole_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace rocof {
namespace {

constexpr std::uint64_t Largest = std::numeric_limits<std::uint64_t>::max();

struct NumberCase {
  std::string text;
  std::uint64_t low;
  std::uint64_t high;
  std::optional<std::uint64_t> value;
};

TEST(WholeNumber, TakesDecimalDigitsWithinTheBounds) {
  const std::vector<NumberCase> cases = {
      {"0", 0, 86400, 0},
      {"86400", 0, 86400, 86400},
      {"86401", 0, 86400, std::nullopt},
      {"16", 16, 1000000, 16},
      {"15", 16, 1000000, std::nullopt},
      {"1000000", 16, 1000000, 1000000},
      {"1000001", 16, 1000000, std::nullopt},
      {"9600", 9600, 9600, 9600},
      {"9599", 9600, 9600, std::nullopt},
      {"007", 0, 10, 7},
      {"0000000000000000000000000086400", 0, 86400, 86400},
      {"00", 1, 10, std::nullopt},
      {"18446744073709551615", 0, Largest, Largest},
      {"18446744073709551616", 0, Largest, std::nullopt},  // beyond 64 bits
      {"99999999999999999999999", 0, Largest, std::nullopt},
      {"99999999999999999999999", 0, 99999, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wholeNumber(c.text, c.low, c.high), c.value) << "'" << c.text << "'";
  }
}

TEST(WholeNumber, RefusesAnythingButDigits) {
  for (const std::string& text : std::vector<std::string>{
           "", "+5", "-5", "-0", " 5", "5 ", "\t5", "5\n", "5x", "x5", "0x10", "1e3", "1.0",
           "1,000", "1_000", "\xd9\xa1" /* an Arabic-Indic one */, std::string("5\0", 2)}) {
    EXPECT_EQ(wholeNumber(text, 0, Largest), std::nullopt) << "'" << text << "'";
    EXPECT_EQ(wholeNumber(text), std::nullopt) << "'" << text << "'";
  }
}

TEST(WholeNumber, TakesTheWholeRangeWithoutBounds) {
  EXPECT_EQ(wholeNumber("0"), 0u);
  EXPECT_EQ(wholeNumber("18446744073709551615"), Largest);
  EXPECT_EQ(wholeNumber("18446744073709551616"), std::nullopt);
}

}  // namespace
}  // namespace rocof
