#include "numbers/power_of_ten.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace rocof {
namespace {

TEST(PowerOfTen, TakesTheExactDoublesFromTheTable) {
  Wide exact = 1;
  for (int k = 0; k <= 18; ++k) {
    const BinaryPower power = powerOfTen(k);
    EXPECT_EQ(std::ldexp(power.significand, power.binaryExponent), exact) << k;
    EXPECT_GE(power.significand, 1);
    EXPECT_LT(power.significand, 2);
    exact *= 10;
  }
}

struct PowerCase {
  int k;
  Wide significand;
  int binaryExponent;
};

// 2^(k x log2(10)) with the exponent rounded to 64 bits and 2 raised to its
// fraction rounded correctly to 64 bits, worked out with 400-bit arithmetic.
// The C library's exp2l misses the last bit for every one of these.
TEST(PowerOfTen, RoundsTheComputedPowersToTheNearest64BitSignificand) {
  const std::vector<PowerCase> cases = {
      {-45, 0xb.6b00d69bb55c8b7p-3L, -150},     {-29, 0xc.ad2f7f5359a3b5dp-3L, -97},
      {-1, 0xc.ccccccccccccccdp-3L, -4},        {21, 0xd.8d726b7177a8009p-3L, 69},
      {36, 0xc.097ce7bc90715afp-3L, 119},       {45, 0xb.35dbf821ae4f3a5p-3L, 149},
      {54, 0xa.70c3c40a64e6c11p-3L, 179},       {70, 0xb.975d6b6ee39e427p-3L, 232},
      {-5000, 0xa.43978d593b67e63p-3L, -16610},
  };
  for (const PowerCase& c : cases) {
    const BinaryPower power = powerOfTen(c.k);
    EXPECT_EQ(power.significand, c.significand) << c.k;
    EXPECT_EQ(power.binaryExponent, c.binaryExponent) << c.k;
  }
}

TEST(PowerOfTen, StaysCloseToTheTruePowerOverTheWholeRange) {
  for (int k = -5000; k <= 5000; ++k) {
    const BinaryPower power = powerOfTen(k);
    ASSERT_GE(power.significand, 1) << k;
    ASSERT_LT(power.significand, 2) << k;
    // log10 of the result against k: the exponent's own rounding grows with |k|.
    const Wide log10 =
        std::log10(power.significand) + power.binaryExponent * 0.301029995663981195213738894724493L;
    ASSERT_NEAR(static_cast<double>(log10), k, 1e-14) << k;
  }
}

TEST(Exp2Fraction, IsExactAtZeroAndOneHalf) {
  EXPECT_EQ(exp2Fraction(0), 1);
  // sqrt(2) and its square root, each rounded to 64 bits.
  EXPECT_EQ(exp2Fraction(0.5L), 0xb.504f333f9de6484p-3L);
  EXPECT_EQ(exp2Fraction(0.25L), 0x9837f0518db8a96fp-63L);
}

}  // namespace
}  // namespace rocof
