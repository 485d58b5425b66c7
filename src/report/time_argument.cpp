#include "report/time_argument.h"

#include <cctype>

#include "common/civil_date.h"

namespace rocof {
namespace {

// Exactly `width` digits at `at`.
std::optional<int> digitsAt(std::string_view text, std::size_t at, std::size_t width) {
  if (at + width > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::optional<std::int64_t> timeArgument(std::string_view text, bool endOfDay) {
  const auto year = digitsAt(text, 0, 4);
  const auto month = digitsAt(text, 5, 2);
  const auto day = digitsAt(text, 8, 2);
  if (!year || !month || !day || text[4] != '-' || text[7] != '-') return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month)) {
    return std::nullopt;
  }
  constexpr std::int64_t Day = 86400000;
  const std::int64_t dayMs = daysFromCivil(*year, *month, *day) * Day;
  if (text.size() == 10) return endOfDay ? dayMs + Day : dayMs;

  const char separator = text[10];
  if (separator != 'T' && separator != 't' && separator != ' ') return std::nullopt;
  const auto hour = digitsAt(text, 11, 2);
  const auto minute = digitsAt(text, 14, 2);
  const auto second = digitsAt(text, 17, 2);
  if (!hour || !minute || !second || text[13] != ':' || text[16] != ':') return std::nullopt;
  // 60 for a leap second, which counts as the next second's start.
  if (*hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  std::int64_t ms = dayMs + ((*hour * 60 + *minute) * 60 + *second) * std::int64_t{1000};
  std::size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t digitsFrom = at;
    int scale = 100;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
      ms += std::int64_t{text[at] - '0'} * scale;
      scale /= 10;
      ++at;
    }
    if (at == digitsFrom) return std::nullopt;
  }
  if (at >= text.size()) return std::nullopt;  // RFC 3339 needs the offset
  if (text[at] == 'Z' || text[at] == 'z')
    return at + 1 == text.size() ? std::optional(ms) : std::nullopt;
  if (text[at] != '+' && text[at] != '-') return std::nullopt;
  const auto offsetHour = digitsAt(text, at + 1, 2);
  const auto offsetMinute = digitsAt(text, at + 4, 2);
  if (!offsetHour || !offsetMinute || text[at + 3] != ':' || at + 6 != text.size() ||
      *offsetHour > 23 || *offsetMinute > 59) {
    return std::nullopt;
  }
  const std::int64_t offset = (*offsetHour * 60 + *offsetMinute) * std::int64_t{60000};
  return text[at] == '+' ? ms - offset : ms + offset;
}

}  // namespace rocof
