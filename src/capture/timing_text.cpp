#include "capture/timing_text.h"

#include <cstdio>

#include "common/civil_date.h"
#include "common/whole_number.h"

namespace rocof {
namespace {

constexpr std::int64_t MicrosPerSecond = 1000000;
// Delays and times beyond this many seconds (some 31 000 years) are not
// those of a capture.
constexpr std::int64_t LargestSeconds = 1000000000000;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// Splits off the next field, skipping blanks before it.
std::string_view nextField(std::string_view& rest) {
  std::size_t start = 0;
  while (start < rest.size() && isBlank(rest[start])) ++start;
  std::size_t end = start;
  while (end < rest.size() && !isBlank(rest[end])) ++end;
  const std::string_view field = rest.substr(start, end - start);
  rest.remove_prefix(end);
  return field;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// "12.345678": whole seconds, then up to nine decimals, kept to the microsecond.
std::optional<std::int64_t> secondsText(std::string_view text) {
  const std::size_t point = text.find('.');
  const auto seconds = wholeNumber(text.substr(0, point), 0, LargestSeconds);
  if (!seconds) return std::nullopt;
  std::int64_t micros = 0;
  if (point != std::string_view::npos) {
    const std::string_view decimals = text.substr(point + 1);
    if (decimals.empty() || decimals.size() > 9) return std::nullopt;
    std::int64_t weight = MicrosPerSecond / 10;
    for (char c : decimals) {
      if (!isDigit(c)) return std::nullopt;
      micros += (c - '0') * weight;
      weight /= 10;
    }
  }
  return static_cast<std::int64_t>(*seconds) * MicrosPerSecond + micros;
}

bool fixedDigits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!isDigit(text[i])) return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::string formatDelay(std::int64_t micros) {
  if (micros < 0) micros = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(micros / MicrosPerSecond),
                static_cast<long long>(micros % MicrosPerSecond));
  return text;
}

std::string shownText(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 0x20 && code < 0x7f) {
      shown += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", code);
      shown += escaped;
    }
  }
  return shown;
}

std::optional<TimingLine> parseTimingLine(std::string_view line, std::string& problem) {
  const auto fail = [&](std::string why) -> std::optional<TimingLine> {
    problem = std::move(why);
    return std::nullopt;
  };
  std::string_view rest = line;
  const std::string_view kind = nextField(rest);
  if (kind.size() != 1 || (kind[0] != 'H' && kind[0] != 'O' && kind[0] != 'E' && kind[0] != 'L')) {
    return fail("not a timing line (it must begin with H, O, E or L)");
  }
  const std::string_view delay = nextField(rest);
  const auto micros = secondsText(delay);
  if (!micros) return fail("the delay '" + shownText(delay) + "' is not a number of seconds");
  TimingLine parsed;
  parsed.delayMicros = *micros;
  switch (kind[0]) {
    case 'H': {
      parsed.kind = TimingLine::Kind::Header;
      parsed.name = std::string(nextField(rest));
      if (parsed.name.empty()) return fail("a header line needs a name");
      parsed.value = std::string(trimmed(rest));
      return parsed;
    }
    case 'O': {
      parsed.kind = TimingLine::Kind::Output;
      const std::string_view count = nextField(rest);
      const auto bytes = wholeNumber(count, 0, LargestSeconds);
      if (!bytes) {
        return fail("the character count '" + shownText(count) + "' is not a whole number");
      }
      parsed.count = *bytes;
      break;
    }
    case 'L': {
      parsed.kind = TimingLine::Kind::Look;
      const std::string_view point = nextField(rest);
      if (point == "drain") {
        parsed.point = CyclePoint::Drain;
      } else if (point == "window") {
        parsed.point = CyclePoint::Window;
      } else {
        return fail("unknown look '" + std::string(point) + "' (drain or window)");
      }
      const std::string_view count = nextField(rest);
      const auto received = wholeNumber(count, 0, LargestSeconds);
      if (!received) {
        return fail("the received count '" + std::string(count) + "' is not a whole number");
      }
      parsed.count = *received;
      break;
    }
    default: {
      const std::string_view event = nextField(rest);
      if (event == "line-error") {
        parsed.kind = TimingLine::Kind::LineError;
      } else if (event == "port-lost") {
        parsed.kind = TimingLine::Kind::PortLost;
      } else if (event == "port-back") {
        parsed.kind = TimingLine::Kind::PortBack;
      } else {
        return fail("unknown event '" + shownText(event) +
                    "' (line-error, port-lost or port-back)");
      }
      break;
    }
  }
  if (!trimmed(rest).empty()) return fail("more fields than the line takes");
  return parsed;
}

std::string timingLineText(const TimingLine& line) {
  std::string text;
  switch (line.kind) {
    case TimingLine::Kind::Header:
      text = "H " + formatDelay(line.delayMicros) + " " + line.name;
      if (!line.value.empty()) text += " " + line.value;
      break;
    case TimingLine::Kind::Output:
      text = "O " + formatDelay(line.delayMicros) + " " + std::to_string(line.count);
      break;
    case TimingLine::Kind::LineError:
      text = "E " + formatDelay(line.delayMicros) + " line-error";
      break;
    case TimingLine::Kind::PortLost:
      text = "E " + formatDelay(line.delayMicros) + " port-lost";
      break;
    case TimingLine::Kind::PortBack:
      text = "E " + formatDelay(line.delayMicros) + " port-back";
      break;
    case TimingLine::Kind::Look:
      text = "L " + formatDelay(line.delayMicros) +
             (line.point == CyclePoint::Drain ? " drain " : " window ") +
             std::to_string(line.count);
      break;
  }
  text.push_back('\n');
  return text;
}

std::string formatStartTime(std::int64_t unixMicros) {
  const std::int64_t millis = (unixMicros >= 0 ? unixMicros : unixMicros - 999) / 1000;
  std::int64_t seconds = (millis >= 0 ? millis : millis - 999) / 1000;
  const std::int64_t milli = millis - seconds * 1000;
  std::int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
  const std::int64_t secondOfDay = seconds - days * 86400;
  const CivilDate date = civilFromDays(days);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02lld:%02lld:%02lld.%03lld+00:00",
                static_cast<long long>(date.year), date.month, date.day,
                static_cast<long long>(secondOfDay / 3600),
                static_cast<long long>(secondOfDay / 60 % 60),
                static_cast<long long>(secondOfDay % 60), static_cast<long long>(milli));
  return text;
}

std::optional<std::int64_t> parseStartTime(std::string_view text) {
  text = trimmed(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!fixedDigits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' ||
      !fixedDigits(text, 5, 2, month) || text[7] != '-' || !fixedDigits(text, 8, 2, day) ||
      (text[10] != ' ' && text[10] != 'T') || !fixedDigits(text, 11, 2, hour) || text[13] != ':' ||
      !fixedDigits(text, 14, 2, minute) || text[16] != ':' || !fixedDigits(text, 17, 2, second)) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 60) {
    return std::nullopt;
  }
  std::size_t at = 19;
  std::int64_t micros = 0;
  if (at < text.size() && text[at] == '.') {
    std::int64_t weight = MicrosPerSecond / 10;
    std::size_t digits = 0;
    for (++at; at < text.size() && isDigit(text[at]); ++at, ++digits) {
      micros += (text[at] - '0') * weight;
      weight /= 10;
    }
    if (digits == 0 || digits > 9) return std::nullopt;
  }
  std::int64_t offsetSeconds = 0;
  const std::string_view zone = text.substr(at);
  if (zone != "Z") {
    int zoneHours = 0, zoneMinutes = 0;
    const bool colon = zone.size() == 6 && zone[3] == ':';
    if ((zone.size() != 5 && !colon) || (zone[0] != '+' && zone[0] != '-') ||
        !fixedDigits(zone, 1, 2, zoneHours) || !fixedDigits(zone, colon ? 4 : 3, 2, zoneMinutes) ||
        zoneHours > 23 || zoneMinutes > 59) {
      return std::nullopt;
    }
    offsetSeconds = (std::int64_t{zoneHours} * 3600 + std::int64_t{zoneMinutes} * 60) *
                    (zone[0] == '-' ? -1 : 1);
  }
  const std::int64_t seconds = daysFromCivil(year, month, day) * 86400 + std::int64_t{hour} * 3600 +
                               std::int64_t{minute} * 60 + second - offsetSeconds;
  return seconds * MicrosPerSecond + micros;
}

}  // namespace rocof
