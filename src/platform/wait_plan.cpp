#include "platform/wait_plan.h"

#include <algorithm>

namespace rocof {

std::chrono::nanoseconds WaitPlan::characterTime(const LineSettings& settings) {
  const int bits = 1 + settings.dataBits + (settings.parity == 'N' ? 0 : 1) + 1;
  return std::chrono::nanoseconds(std::chrono::seconds(bits)) / std::max(settings.speed, 1);
}

void WaitPlan::lose() {
  paced_ = false;
  run_ = 0;
}

void WaitPlan::looked(TimePoint now, int arrived, int lacking) {
  if (sleeping_) {
    // Nothing in all that time: the line is quiet. The whole window before
    // the sleep ended: the source outran the line.
    if (arrived == 0 || lacking <= 0) lose();
  } else if (arrived > 0) {
    const std::chrono::nanoseconds since =
        lastLook_ ? std::min<std::chrono::nanoseconds>(now - *lastLook_, LongestHold)
                  : std::chrono::nanoseconds(LongestHold);
    if (arrived > since / characterTime_ + PaceSlack) {
      lose();
    } else if (!paced_) {
      run_ += arrived;
      paced_ = run_ >= PacedRun;
    }
  }
  sleeping_ = false;
  lastLook_ = now;
}

WaitPlan::Step WaitPlan::next(int lacking) {
  if (lacking >= 2 && !sleptInWait_) {
    sleeping_ = sleptInWait_ = true;
    return Step{characterTime_ * (lacking - 1), 0};
  }
  sleeping_ = false;
  return Step{std::chrono::nanoseconds(0), std::clamp(lacking, 1, MostReadyCount)};
}

}  // namespace rocof
