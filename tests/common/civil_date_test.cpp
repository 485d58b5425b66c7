#include "common/civil_date.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace rocof {
namespace {

struct DateCase {
  const char* what;
  CivilDate date;
  std::int64_t days;
};

TEST(CivilDate, CountsDaysBothWays) {
  constexpr std::int64_t MillisecondsPerDay = 86400000;
  const std::vector<DateCase> cases = {
      {"the epoch", {1970, 1, 1}, 0},
      {"the day before it", {1969, 12, 31}, -1},
      {"after a century's leap day", {2000, 3, 1}, 11017},
      {"after a century without one", {1900, 3, 1}, -25508},
      {"a capture's day", {2026, 12, 24}, 20811},
      {"a leap day of a fourth century", {2400, 2, 29}, 157113},
      {"the first day of the eras", {0, 3, 1}, -719468},
      {"year zero, a leap year", {0, 1, 1}, -719528},
      {"the last day of year -1", {-1, 12, 31}, -719529},
      {"the last day of four digits", {9999, 12, 31}, 2932896},
      {"the first day of five", {10000, 1, 1}, 2932897},
      {"the day of the latest millisecond instant",
       {292278994, 8, 17},
       std::numeric_limits<std::int64_t>::max() / MillisecondsPerDay},
      {"the day of the earliest millisecond instant",
       {-292275055, 5, 16},
       std::numeric_limits<std::int64_t>::min() / MillisecondsPerDay - 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(daysFromCivil(c.date.year, c.date.month, c.date.day), c.days) << c.what;
    EXPECT_EQ(civilFromDays(c.days), c.date) << c.what;
  }
}

// Every day from 1 January of year -1 to 31 December 10000 is the day after
// the one before it in the calendar, and counts back to its own number.
TEST(CivilDate, EveryDayFollowsTheDayBefore) {
  const std::int64_t first = daysFromCivil(-1, 1, 1);
  const std::int64_t last = daysFromCivil(10000, 12, 31);
  CivilDate expected{-1, 1, 1};
  for (std::int64_t days = first; days <= last; ++days) {
    const CivilDate date = civilFromDays(days);
    ASSERT_EQ(date, expected) << days;
    ASSERT_EQ(daysFromCivil(date.year, date.month, date.day), days) << date.year;
    if (++expected.day > daysInMonth(expected.year, expected.month)) {
      expected.day = 1;
      if (++expected.month > 12) {
        expected.month = 1;
        ++expected.year;
      }
    }
  }
}

TEST(CivilDate, LeapYearsFollowTheCenturyRules) {
  for (const std::int64_t year : {2024, 1996, 2000, 1600, 2400, 0, -4, -400}) {
    EXPECT_TRUE(isLeapYear(year)) << year;
    EXPECT_EQ(daysInMonth(year, 2), 29) << year;
  }
  for (const std::int64_t year : {2026, 2023, 1900, 2100, 1700, -1, -100}) {
    EXPECT_FALSE(isLeapYear(year)) << year;
    EXPECT_EQ(daysInMonth(year, 2), 28) << year;
  }
  const std::vector<int> lengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int month = 1; month <= 12; ++month) {
    EXPECT_EQ(daysInMonth(2026, month), lengths[static_cast<std::size_t>(month - 1)]) << month;
  }
}

}  // namespace
}  // namespace rocof
