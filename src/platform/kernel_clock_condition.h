#pragma once

#include "records/clock_condition.h"

namespace rocof {

// The computer's clock as the kernel keeps it: adjtimex(2) read without
// changing anything (synchronised unless STA_UNSYNC or TIME_ERROR, its
// maximum error, a leap second it is about to insert or delete) and the
// local time's offset from UTC at the instant.
class KernelClockCondition final : public ClockCondition {
 public:
  ClockState at(std::int64_t unixMs) override;
};

}  // namespace rocof
