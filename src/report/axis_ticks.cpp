#include "report/axis_ticks.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "journal/row_text.h"

namespace rocof {
namespace {

double roundStep(double rough) {
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double multiple : {1.0, 2.0, 5.0, 10.0}) {
    // A little room for the rounding of the division that gave `rough`.
    if (multiple * power >= rough * (1 - 1e-9)) return multiple * power;
  }
  return 10 * power;
}

std::string fixed(double value, int decimals) {
  std::array<char, 64> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                          std::chars_format::fixed, decimals);
  std::string text(digits.data(), end);
  // No "-0.0" for a value that rounds to zero.
  if (text.front() == '-' && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
  return text;
}

std::int64_t floorDivide(std::int64_t dividend, std::int64_t divisor) {
  const std::int64_t quotient = dividend / divisor;
  return quotient * divisor > dividend ? quotient - 1 : quotient;
}

constexpr std::int64_t Second = 1000;
constexpr std::int64_t Minute = 60 * Second;
constexpr std::int64_t Hour = 60 * Minute;
constexpr std::int64_t Day = 24 * Hour;

}  // namespace

ValueAxis valueAxis(double least, double greatest, int most) {
  most = std::max(most, 2);
  if (greatest < least) std::swap(least, greatest);
  if (greatest - least < 1e-9 * std::max(1.0, std::fabs(least))) {
    const double margin = std::max(std::fabs(least) * 0.001, 0.01);
    least -= margin;
    greatest += margin;
  }
  ValueAxis axis;
  axis.step = roundStep((greatest - least) / most);
  const auto first = static_cast<std::int64_t>(std::floor(least / axis.step + 1e-9));
  const auto last = static_cast<std::int64_t>(std::ceil(greatest / axis.step - 1e-9));
  // The ends as the values have them where the steps' rounding falls inside.
  axis.least = std::min(static_cast<double>(first) * axis.step, least);
  axis.greatest = std::max(static_cast<double>(last) * axis.step, greatest);
  const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(axis.step) + 1e-9)));
  for (std::int64_t k = first; k <= last; ++k) {
    const double tick = static_cast<double>(k) * axis.step;
    axis.ticks.push_back(tick);
    axis.labels.push_back(fixed(tick, decimals));
  }
  return axis;
}

std::vector<TimeTick> timeTicks(std::int64_t fromMs, std::int64_t toMs, int most) {
  constexpr std::array<std::int64_t, 22> Steps = {
      Second,  2 * Second, 5 * Second, 10 * Second, 15 * Second, 30 * Second,
      Minute,  2 * Minute, 5 * Minute, 10 * Minute, 15 * Minute, 30 * Minute,
      Hour,    2 * Hour,   3 * Hour,   6 * Hour,    12 * Hour,   Day,
      2 * Day, 7 * Day,    14 * Day,   28 * Day};
  most = std::max(most, 1);
  const std::int64_t span = std::max<std::int64_t>(toMs - fromMs, 1);
  std::int64_t step = Steps.back();
  for (const std::int64_t candidate : Steps) {
    if (span / candidate <= most) {
      step = candidate;
      break;
    }
  }
  std::vector<TimeTick> ticks;
  std::string lastDate;
  for (std::int64_t at = (floorDivide(fromMs - 1, step) + 1) * step; at <= toMs; at += step) {
    const std::string stamp = utcTimeText(at);  // 2026-12-22T18:12:30.000Z
    TimeTick tick;
    tick.unixMs = at;
    tick.time = stamp.substr(11, step < Minute ? 8 : 5);
    const std::string date = stamp.substr(0, 10);
    if (date != lastDate) tick.date = date;
    lastDate = date;
    ticks.push_back(std::move(tick));
  }
  return ticks;
}

}  // namespace rocof
