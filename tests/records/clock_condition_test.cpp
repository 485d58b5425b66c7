// The time-quality code of a record from the clock's state.

#include "records/clock_condition.h"

#include <gtest/gtest.h>

namespace rocof {
namespace {

TEST(TimeQuality, TheCodeBoundsTheKernelsMaximumError) {
  struct Case {
    bool synchronised;
    std::int64_t maxErrorMicros;
    char code;
  };
  for (const Case& c : {
           Case{false, 0, 'F'},           // not steered: not reliable at all
           Case{false, 500, 'F'},         //
           Case{true, -1, 'F'},           // the error is not known
           Case{true, 0, '4'},            // within 1 microsecond
           Case{true, 1, '4'},            //
           Case{true, 2, '5'},            // within 10 microseconds
           Case{true, 10, '5'},           //
           Case{true, 100, '6'},          //
           Case{true, 101, '7'},          // within 1 ms
           Case{true, 10000, '8'},        // within 10 ms
           Case{true, 16000, '9'},        // within 100 ms: a fresh NTP start
           Case{true, 1000000, 'A'},      // within 1 s
           Case{true, 1000001, 'B'},      // within 10 s
           Case{true, 10000000, 'B'},     //
           Case{true, 10000001, 'F'},     // beyond the table
           Case{true, 16000000000, 'F'},  // the kernel's "unset" error
       }) {
    EXPECT_EQ(timeQualityCode(ClockState{c.synchronised, c.maxErrorMicros, 0, 0}), c.code)
        << c.synchronised << " " << c.maxErrorMicros;
  }
}

TEST(TimeQuality, ACapturesClockClaimsNothing) {
  FixedClockCondition fixed;
  const ClockState state = fixed.at(1798269117696);
  EXPECT_EQ(timeQualityCode(state), 'F');
  EXPECT_EQ(state.leapSecond, 0);
  EXPECT_EQ(state.localOffsetMinutes, 0);
}

}  // namespace
}  // namespace rocof
