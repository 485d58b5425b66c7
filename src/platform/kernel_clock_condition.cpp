#include "platform/kernel_clock_condition.h"

#include <sys/timex.h>

#include <ctime>

namespace rocof {

ClockState KernelClockCondition::at(std::int64_t unixMs) {
  ClockState state;
  timex kernel{};
  const int clock = ::adjtimex(&kernel);
  if (clock != -1) {
    state.synchronised = clock != TIME_ERROR && (kernel.status & STA_UNSYNC) == 0;
    state.maxErrorMicros = kernel.maxerror;
    if ((kernel.status & STA_INS) != 0) state.leapSecond = 1;
    if ((kernel.status & STA_DEL) != 0) state.leapSecond = 2;
  }
  const auto seconds = static_cast<std::time_t>(unixMs / 1000);
  std::tm parts{};
  if (::localtime_r(&seconds, &parts) != nullptr) {
    state.localOffsetMinutes = static_cast<int>(parts.tm_gmtoff / 60);
  }
  return state;
}

}  // namespace rocof
