#pragma once

#include <cstdint>
#include <optional>

namespace rocof {

// The values at the bottom and the top of a plot.
struct Scale {
  double low = 0;
  double high = 1;
  bool operator==(const Scale&) const = default;
};

// How a plot's scale is chosen for the values it shows.
struct ScaleRule {
  double step = 0.001;      // the smallest step the labels show (their decimals)
  double leastSpan = 0.05;  // a scale is never narrower
  bool fromZero = false;    // the bottom stays at 0 for values that are not below it
};

// The scale for values from `low` to `high`: at least the rule's span, a
// tenth of head-room on each side (at least one step), the ends rounded out
// to a tenth of the span's power of ten.
Scale chooseScale(const ScaleRule& rule, double low, double high);

// A scale that follows the values without jumping at every report: it
// widens at once when a value leaves it, and narrows only after the values
// have stayed inside a scale that is clearly smaller for `narrowAfter`
// milliseconds of the run's clock.
class SteadyScale {
 public:
  SteadyScale(ScaleRule rule, std::int64_t narrowAfterMillis)
      : rule_(rule), narrowAfterMillis_(narrowAfterMillis) {}

  // The scale for the values of the window now, from `low` to `high`.
  Scale follow(double low, double high, std::int64_t nowMillis);
  const ScaleRule& rule() const { return rule_; }

 private:
  ScaleRule rule_;
  std::int64_t narrowAfterMillis_;
  std::optional<Scale> current_;
  std::optional<std::int64_t> smallerSince_;
};

}  // namespace rocof
