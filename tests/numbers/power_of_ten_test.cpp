#include "numbers/power_of_ten.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/wide_reference.h"

namespace rocof {
namespace {

using testing::reference;

TEST(PowerOfTen, TakesTheExactDoublesFromTheTable) {
  Wide exact = 1;
  for (int k = 0; k <= 18; ++k) {
    const BinaryPower power = powerOfTen(k);
    EXPECT_EQ(ldexp(power.significand, power.binaryExponent), exact) << k;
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
      {-45, wideScaled(0xb6b00d69bb55c8b7, -63), -150},
      {-29, wideScaled(0xcad2f7f5359a3b5d, -63), -97},
      {-1, wideScaled(0xcccccccccccccccd, -63), -4},
      {21, wideScaled(0xd8d726b7177a8009, -63), 69},
      {36, wideScaled(0xc097ce7bc90715af, -63), 119},
      {45, wideScaled(0xb35dbf821ae4f3a5, -63), 149},
      {54, wideScaled(0xa70c3c40a64e6c11, -63), 179},
      {70, wideScaled(0xb975d6b6ee39e427, -63), 232},
      {-5000, wideScaled(0xa43978d593b67e63, -63), -16610},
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
    const long double log10 = std::log10(reference(power.significand)) +
                              power.binaryExponent * 0.301029995663981195213738894724493L;
    ASSERT_NEAR(static_cast<double>(log10), k, 1e-14) << k;
  }
}

TEST(Exp2Fraction, IsExactAtZeroAndOneHalf) {
  EXPECT_EQ(exp2Fraction(0), 1);
  // sqrt(2) and its square root, each rounded to 64 bits.
  EXPECT_EQ(exp2Fraction(0.5), wideScaled(0xb504f333f9de6484, -63));
  EXPECT_EQ(exp2Fraction(0.25), wideScaled(0x9837f0518db8a96f, -63));
}

}  // namespace
}  // namespace rocof
