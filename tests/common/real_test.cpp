#include "common/real.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>

#include "common/run_time_error.h"
#include "support/run_time_error_matchers.h"

namespace rocof {
namespace {

using testing::raisedCode;

TEST(StoreReal, RoundsOnceToNearestEven) {
  // 2000000 / 33333 evaluated wide, then rounded to single once.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(storeReal(divide(2000000, Wide{33333}))), 0x4270009Du);
  // 1 + 2^-24 lies halfway between 1 and the next single: ties go to even.
  EXPECT_EQ(storeReal(1.0 + wideScaled(1, -24)), 1.0f);
  EXPECT_EQ(storeReal(1.0 + wideScaled(1, -24) + wideScaled(1, -60)), 1.0f + 0x1p-23f);
  // Double rounding through double would give a different answer here.
  const Wide justAboveTie = 1.0 + wideScaled(1, -24) + wideScaled(1, -63);
  EXPECT_EQ(storeReal(justAboveTie), 1.0f + 0x1p-23f);
}

TEST(StoreReal, RaisesOverflowBeyondTheSingleRange) {
  EXPECT_EQ(raisedCode([] { static_cast<void>(storeReal(static_cast<Wide>(FLT_MAX) * 2)); }),
            ErrorCode::Overflow);
  EXPECT_EQ(raisedCode([] { static_cast<void>(storeReal(-static_cast<Wide>(FLT_MAX) * 2)); }),
            ErrorCode::Overflow);
  // Just below the rounding boundary 2^128 - 2^103 the value still rounds to the largest single.
  EXPECT_EQ(storeReal(wideScaled(1, 128) - wideScaled(1, 103) - wideScaled(1, 80)), FLT_MAX);
  EXPECT_EQ(
      raisedCode([] { static_cast<void>(storeReal(wideScaled(1, 128) - wideScaled(1, 103))); }),
      ErrorCode::Overflow);
}

TEST(Divide, RaisesDivisionByZeroAlsoForZeroOverZero) {
  EXPECT_EQ(raisedCode([] { divide(1, 0); }), ErrorCode::DivisionByZero);
  EXPECT_EQ(raisedCode([] { divide(0, 0); }), ErrorCode::DivisionByZero);
  EXPECT_EQ(divide(360, 4), 90);
}

}  // namespace
}  // namespace rocof
