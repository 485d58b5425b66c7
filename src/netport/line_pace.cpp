#include "netport/line_pace.h"

#include <algorithm>
#include <cmath>

namespace rocof {

LinePace::LinePace(const LineSettings& settings)
    : bytesPerMicrosecond_(charactersPerSecond(settings) * Headroom / 1e6) {}

double LinePace::charactersPerSecond(const LineSettings& settings) {
  // A start bit, the data bits, a parity bit unless there is none, the stop
  // bits.
  const int bits = 1 + settings.dataBits + (settings.parity == 'N' ? 0 : 1) + settings.stopBits;
  return static_cast<double>(std::max(settings.speed, 1)) / bits;
}

void LinePace::refill(Duration now) {
  if (last_ != Duration::min() && now > last_) {
    allowed_ =
        std::min(static_cast<double>(Burst),
                 allowed_ + static_cast<double>((now - last_).count()) * bytesPerMicrosecond_);
  }
  if (last_ == Duration::min() || now > last_) last_ = now;
}

std::size_t LinePace::allowance(Duration now) {
  refill(now);
  return static_cast<std::size_t>(std::max(allowed_, 0.0));
}

void LinePace::took(std::size_t count, Duration now) {
  refill(now);
  allowed_ -= static_cast<double>(count);
}

LinePace::Duration LinePace::untilAllowed(std::size_t count, Duration now) {
  refill(now);
  const double lacking = static_cast<double>(std::min(count, Burst)) - allowed_;
  if (lacking <= 0) return Duration::zero();
  return Duration(static_cast<Duration::rep>(std::ceil(lacking / bytesPerMicrosecond_)));
}

}  // namespace rocof
