#include "journal/row_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/bit_patterns.h"

namespace rocof {
namespace {

using testing::bits;
using testing::single;

struct DecimalCase {
  const char* what;
  Real value;
  const char* text;
};

TEST(ShortestDecimal, GivesTheShortestTextOfTheSingle) {
  const std::vector<DecimalCase> cases = {
      {"zero", 0.0f, "0"},
      {"negative zero", -0.0f, "-0"},
      {"single nearest 10.1", single(0x4121999Au), "10.1"},
      {"single nearest 0.35 (0.3499999940395355)", single(0x3EB33333u), "0.35"},
      {"single nearest 49.678", 49.678f, "49.678"},
      {"single nearest 99.999", single(0x42C7FF7Du), "99.999"},
      {"a negative shift", -7.2f, "-7.2"},
      {"a whole number", 50.0f, "50"},
      {"the limit of whole singles", 16777216.0f, "16777216"},
      {"large: the exponent form is shorter", 1e10f, "1e+10"},
      {"small", 1e-7f, "1e-07"},
      {"the largest single", single(0x7F7FFFFFu), "3.4028235e+38"},
      {"the smallest subnormal", single(0x00000001u), "1e-45"},
      {"an R.O.C.O.F. step", 0.05f, "0.05"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shortestDecimal(c.value), c.text) << c.what;
  }
}

TEST(ShortestDecimal, ReadsBackAsTheSameSingle) {
  std::mt19937 random(12);
  std::uniform_int_distribution<std::uint32_t> pattern;
  for (int i = 0; i < 200000; ++i) {
    const Real value = single(pattern(random));
    if (!std::isfinite(value)) continue;
    const std::string text = shortestDecimal(value);
    ASSERT_EQ(bits(std::strtof(text.c_str(), nullptr)), bits(value)) << text;
  }
}

struct TimeCase {
  std::int64_t unixMs;
  const char* time;
};

TEST(UtcTimeText, IsRfc3339InUtcWithMilliseconds) {
  const std::vector<TimeCase> cases = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1, "1970-01-01T00:00:00.001Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {772207407000, "1994-06-21T14:03:27.000Z"},
      {951782400000, "2000-02-29T00:00:00.000Z"},  // a leap day of a century
      {951868799999, "2000-02-29T23:59:59.999Z"},
      {1798097349123, "2026-12-24T07:29:09.123Z"},
      {1798761599999, "2026-12-31T23:59:59.999Z"},
      {1798761600000, "2027-01-01T00:00:00.000Z"},
      {4107542400000, "2100-03-01T00:00:00.000Z"},  // 2100 has no 29 February
      {4107456000000, "2100-02-28T00:00:00.000Z"},
      {253402300799999, "9999-12-31T23:59:59.999Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utcTimeText(c.unixMs), c.time) << c.unixMs;
    EXPECT_EQ(utcDateText(c.unixMs), std::string(c.time).substr(0, 10)) << c.unixMs;
  }
}

TEST(CsvField, QuotesOnlyWhereRfc4180AsksForIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"Vector Trip of  7.20 Degrees at 14:03:27 on 06-21-1994",
       "Vector Trip of  7.20 Degrees at 14:03:27 on 06-21-1994"},
      {"a, b", "\"a, b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"carriage\rreturn", "\"carriage\rreturn\""},
      {"\"", "\"\"\"\""},
  };
  for (const auto& [text, field] : cases) EXPECT_EQ(csvField(text), field) << text;
}

TEST(RowText, KeepsRowsToOneLineOfPrintableAscii) {
  EXPECT_EQ(printableAscii("/dev/ttyUSB0"), "/dev/ttyUSB0");
  EXPECT_EQ(printableAscii("caf\xc3\xa9\ttab\x7f"), "caf??\?tab?");
  EXPECT_EQ(withoutTrailingBlanks("Vector Trip of  7.20 Degrees          "),
            "Vector Trip of  7.20 Degrees");
  EXPECT_EQ(withoutTrailingBlanks("   "), "");
  EXPECT_EQ(withoutTrailingBlanks(" inner  blanks"), " inner  blanks");
}

}  // namespace
}  // namespace rocof
