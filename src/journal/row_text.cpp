#include "journal/row_text.h"

#include <array>
#include <charconv>

#include "common/civil_date.h"
#include "common/digits.h"

namespace rocof {
namespace {

std::int64_t floorDivide(std::int64_t dividend, std::int64_t divisor) {
  const std::int64_t quotient = dividend / divisor;
  return quotient * divisor > dividend ? quotient - 1 : quotient;
}

constexpr std::int64_t MillisecondsPerDay = 86400000;

void appendDate(Text& text, std::int64_t days) {
  const CivilDate date = civilFromDays(days);
  appendDigits(text, date.year, 4);
  text += '-';
  appendDigits(text, date.month, 2);
  text += '-';
  appendDigits(text, date.day, 2);
}

}  // namespace

Text shortestDecimal(Real value) {
  std::array<char, 32> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  return Text(digits.data(), end);
}

Text utcTimeText(std::int64_t unixMs) {
  const std::int64_t days = floorDivide(unixMs, MillisecondsPerDay);
  const std::int64_t inDay = unixMs - days * MillisecondsPerDay;
  Text text;
  text.reserve(24);
  appendDate(text, days);
  text += 'T';
  appendDigits(text, inDay / 3600000, 2);
  text += ':';
  appendDigits(text, inDay / 60000 % 60, 2);
  text += ':';
  appendDigits(text, inDay / 1000 % 60, 2);
  text += '.';
  appendDigits(text, inDay % 1000, 3);
  text += 'Z';
  return text;
}

Text utcDateText(std::int64_t unixMs) {
  Text text;
  appendDate(text, floorDivide(unixMs, MillisecondsPerDay));
  return text;
}

Text csvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return Text(text);
  Text quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

Text printableAscii(std::string_view text) {
  Text printable(text);
  for (char& c : printable) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7e) c = '?';
  }
  return printable;
}

std::string_view withoutTrailingBlanks(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

}  // namespace rocof
