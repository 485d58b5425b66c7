#include "trend/steady_scale.h"

#include <algorithm>
#include <cmath>

namespace rocof {
namespace {

// A scale clearly smaller than the one shown: at most this part of its span.
constexpr double NarrowerPart = 0.75;

// Rounds down (or up) to a multiple of `unit`, ignoring the last bits of
// error a multiple of a decimal fraction carries.
double roundedDown(double value, double unit) {
  return std::floor(value / unit + 1e-6) * unit;
}
double roundedUp(double value, double unit) {
  return std::ceil(value / unit - 1e-6) * unit;
}

}  // namespace

Scale chooseScale(const ScaleRule& rule, double low, double high) {
  if (high < low) std::swap(low, high);
  if (rule.fromZero && low >= 0) low = 0;
  double span = high - low;
  if (span < rule.leastSpan) {
    const double middle = (low + high) / 2;
    span = rule.leastSpan;
    low = rule.fromZero && low >= 0 ? low : middle - span / 2;
    high = low + span;
  }
  const double headRoom = std::max(span / 10, rule.step);
  const bool keepZero = rule.fromZero && low == 0;
  low = keepZero ? 0 : low - headRoom;
  high += headRoom;
  const double unit = std::max(rule.step, std::pow(10.0, std::floor(std::log10(high - low)) - 1));
  return {roundedDown(low, unit), roundedUp(high, unit)};
}

Scale SteadyScale::follow(double low, double high, std::int64_t nowMillis) {
  const Scale wanted = chooseScale(rule_, low, high);
  if (!current_) {
    current_ = wanted;
    return *current_;
  }
  if (low < current_->low || high > current_->high) {
    current_ = Scale{std::min(current_->low, wanted.low), std::max(current_->high, wanted.high)};
    smallerSince_.reset();
    return *current_;
  }
  const double shown = current_->high - current_->low;
  if (wanted.high - wanted.low > shown * NarrowerPart) {
    smallerSince_.reset();
    return *current_;
  }
  if (!smallerSince_ || nowMillis < *smallerSince_) smallerSince_ = nowMillis;
  if (nowMillis - *smallerSince_ >= narrowAfterMillis_) {
    current_ = wanted;
    smallerSince_.reset();
  }
  return *current_;
}

}  // namespace rocof
