#pragma once

#include <compare>
#include <cstdint>

namespace rocof {

// A date of the proleptic Gregorian calendar. The year is not limited to the
// range of std::chrono::year (-32767 to 32767): every day an instant in
// milliseconds since 1970 can fall on has its date.
struct CivilDate {
  std::int64_t year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31

  friend auto operator<=>(const CivilDate&, const CivilDate&) = default;
};

// Days since 1970-01-01 of a valid date (a day that `daysInMonth` allows).
[[nodiscard]] std::int64_t daysFromCivil(std::int64_t year, int month, int day);

// The date of a day counted from 1970-01-01, negative before it.
CivilDate civilFromDays(std::int64_t days);

// Whether February of `year` has 29 days: every fourth year, but of the
// century years only every fourth (2000, not 1900).
[[nodiscard]] bool isLeapYear(std::int64_t year);

// 28 to 31; `month` from 1 to 12.
[[nodiscard]] int daysInMonth(std::int64_t year, int month);

}  // namespace rocof
