#include "common/extended80.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/extended80_cases.h"
#include "support/x87_reference.h"

namespace rocof {
namespace {

using testing::AllFamilies;
using testing::AllOperations;
using testing::CaseSource;
using testing::describe;
using testing::Operands;
using testing::Outcome;
using E = Extended80;

E bits(std::uint16_t signAndExponent, std::uint64_t significand) {
  return E::fromBits(signAndExponent, significand);
}
// significand x 2^power, exact.
E scaled(std::uint64_t significand, int power) {
  return E::scaled(significand, power);
}

const E Largest = bits(0x7ffe, ~std::uint64_t{0});
const E SmallestNormal = bits(0x0001, E::IntegerBit);
const E LargestSubnormal = bits(0x0000, ~E::IntegerBit);
const E SmallestSubnormal = bits(0x0000, 1);
const E Infinity = bits(0x7fff, E::IntegerBit);
const E DefaultNaN = bits(0xffff, 0xc000000000000000);

struct ValueCase {
  const char* what;
  std::function<E()> result;
  E expected;
};

// Worked out by hand: the roundings at the 64th bit, the ends of the range
// and the special values.
TEST(Extended80, GivesTheWorkedOutResults) {
  const E one = 1;
  const std::vector<ValueCase> cases = {
      {"1 + 2^-64: a tie goes down to the even 1", [&] { return one + scaled(1, -64); }, one},
      {"1 + 2^-63 + 2^-64: a tie goes up to the even neighbour",
       [&] { return scaled(0x8000000000000001, -63) + scaled(1, -64); },
       scaled(0x8000000000000002, -63)},
      {"1 + just over 2^-64 rounds up", [&] { return one + scaled(0x8000000000000001, -127); },
       scaled(0x8000000000000001, -63)},
      {"1 - 2^-65: a tie between 1 - 2^-64 and 1 goes to 1", [&] { return one - scaled(1, -65); },
       one},
      {"cancellation is exact", [&] { return scaled(0x8000000000000001, -63) - one; },
       scaled(1, -63)},
      {"x - x is +0", [&] { return scaled(12345, -7) - scaled(12345, -7); }, bits(0, 0)},
      {"-0 + -0 is -0", [&] { return -E{} + -E{}; }, bits(0x8000, 0)},
      {"-0 - 0 is -0", [&] { return -E{} - E{}; }, bits(0x8000, 0)},
      {"largest + largest overflows", [&] { return Largest + Largest; }, Infinity},
      {"largest x -2 overflows to -infinity", [&] { return Largest * -2; }, -Infinity},
      {"largest subnormal + smallest subnormal is the smallest normal",
       [&] { return LargestSubnormal + SmallestSubnormal; }, SmallestNormal},
      {"smallest normal / 2 is an exact subnormal", [&] { return SmallestNormal / 2; },
       bits(0, 0x4000000000000000)},
      {"smallest subnormal / 2 ties to 0", [&] { return SmallestSubnormal / 2; }, bits(0, 0)},
      {"smallest subnormal x 0.75 rounds up to itself", [&] { return SmallestSubnormal * 0.75; },
       SmallestSubnormal},
      {"3 x smallest subnormal / 2 ties to the even 2", [&] { return SmallestSubnormal * 3 / 2; },
       bits(0, 2)},
      {"a product deep below the subnormals is 0", [&] { return SmallestNormal * SmallestNormal; },
       bits(0, 0)},
      {"1 / 3 rounds up in the last place", [&] { return one / 3; },
       scaled(0xaaaaaaaaaaaaaaab, -65)},
      {"(2^64 - 1)^2 = 2^128 - 2^65 + 1 loses the 1",
       [&] { return E{~std::uint64_t{0}} * ~std::uint64_t{0}; }, scaled(~std::uint64_t{1}, 64)},
      {"1 / 0 is infinity", [&] { return one / 0; }, Infinity},
      {"0 / 0 is the default NaN", [&] { return E{} / E{}; }, DefaultNaN},
      {"infinity - infinity is the default NaN", [&] { return Infinity - Infinity; }, DefaultNaN},
      {"0 x infinity is the default NaN", [&] { return E{} * Infinity; }, DefaultNaN},
      {"a quiet NaN goes before a signalling one",
       [&] { return bits(0x7fff, 0x8000000000000009) + bits(0xffff, 0xc000000000000001); },
       bits(0xffff, 0xc000000000000001)},
      {"of two quiet NaNs the larger significand",
       [&] { return bits(0x7fff, 0xc000000000000001) * bits(0xffff, 0xc000000000000002); },
       bits(0xffff, 0xc000000000000002)},
      {"of equal significands the positive one",
       [&] { return bits(0xffff, 0xc000000000000002) - bits(0x7fff, 0xc000000000000002); },
       bits(0x7fff, 0xc000000000000002)},
      {"a signalling NaN is quieted", [&] { return bits(0xffff, 0x8000000000000001) + 1; },
       bits(0xffff, 0xc000000000000001)},
      {"the smallest single subnormal widens exactly",
       [] { return E{std::bit_cast<float>(std::uint32_t{1})}; }, scaled(1, -149)},
      {"a signalling single NaN widens quieted",
       [] { return E{std::bit_cast<float>(std::uint32_t{0x7f800001})}; },
       bits(0x7fff, 0xc000010000000000)},
      {"the lowest 64-bit integer widens exactly",
       [] { return E{std::numeric_limits<std::int64_t>::min()}; }, -scaled(1, 63)},
      {"the largest 64-bit unsigned widens exactly", [] { return E{~std::uint64_t{0}}; },
       scaled(~std::uint64_t{0}, 0)},
      {"scaled places a subnormal exactly", [] { return scaled(3, -16445); }, bits(0, 3)},
      {"rint: 0.5 ties to 0", [] { return rint(E{0.5}); }, bits(0, 0)},
      {"rint: 2.5 ties to 2", [] { return rint(E{2.5}); }, E{2}},
      {"rint: 3.5 ties to 4", [] { return rint(E{3.5}); }, E{4}},
      {"rint: -0.5 gives -0", [] { return rint(E{-0.5}); }, bits(0x8000, 0)},
      {"rint: 2^62 + 0.5 ties to 2^62",
       [] { return rint(scaled((std::uint64_t{1} << 63) + 1, -1)); }, scaled(1, 62)},
      {"floor: -0.5 gives -1", [] { return floor(E{-0.5}); }, E{-1}},
      {"floor: -0 stays -0", [] { return floor(-E{}); }, bits(0x8000, 0)},
      {"floor: 0.75 gives +0", [] { return floor(E{0.75}); }, bits(0, 0)},
      {"floor: -(2^62 + 0.5) gives -(2^62 + 1)",
       [] { return floor(-scaled((std::uint64_t{1} << 63) + 1, -1)); },
       -scaled((std::uint64_t{1} << 62) + 1, 0)},
      {"ldexp into the subnormals", [] { return ldexp(E{3}, -16447); }, SmallestSubnormal},
      {"ldexp: half the smallest subnormal ties to 0", [] { return ldexp(E{1}, -16446); },
       bits(0, 0)},
      {"ldexp beyond the largest overflows", [] { return ldexp(Largest, 1); }, Infinity},
      {"frexp of a subnormal",
       [] {
         int exponent = 0;
         const E fraction = frexp(bits(0, 1), &exponent);
         return exponent == -16444 ? fraction : E{};
       },
       E{0.5}},
  };
  for (const ValueCase& c : cases) {
    const E result = c.result();
    EXPECT_EQ(describe(result), describe(c.expected)) << c.what;
  }
}

TEST(Extended80, RoundsOnceToSinglesAndDoubles) {
  struct SingleCase {
    const char* what;
    E value;
    std::uint32_t expected;
  };
  const std::vector<SingleCase> singles = {
      {"1 + 2^-24 ties to 1", scaled((std::uint64_t{1} << 24) + 1, -24), 0x3f800000},
      {"just above the tie rounds up", scaled((std::uint64_t{1} << 63) + (1ull << 39) + 1, -63),
       0x3f800001},
      {"1 + 3 x 2^-24 ties up to the even neighbour", scaled((1ull << 24) + 3, -24), 0x3f800002},
      {"below 2^128 - 2^103 gives the largest single", scaled(0xffffff7fffffffff, 64), 0x7f7fffff},
      {"2^128 - 2^103 overflows", scaled(0xffffff8000000000, 64), 0x7f800000},
      {"2^-150 ties to 0", scaled(1, -150), 0x00000000},
      {"just above 2^-150 gives the smallest subnormal", scaled(0x8000000000000001, -213),
       0x00000001},
      {"3 x 2^-150 ties up to the even 2^-148", scaled(3, -150), 0x00000002},
      {"the largest subnormal's tie goes up to the smallest normal", scaled((1ull << 24) - 1, -150),
       0x00800000},
      {"the sign stays on a result that vanishes", -scaled(1, -200), 0x80000000},
      {"a NaN keeps its sign and payload, quieted", bits(0xffff, 0x8000050000000000), 0xffc00005},
      {"infinity", -Infinity, 0xff800000},
  };
  for (const SingleCase& c : singles) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(c.value)), c.expected) << c.what;
  }
  EXPECT_EQ(std::bit_cast<std::uint64_t>(static_cast<double>(scaled((1ull << 53) + 1, -53))),
            0x3ff0000000000000u);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(static_cast<double>(scaled(3, -1075))),
            0x0000000000000002u);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(static_cast<double>(Largest)), 0x7ff0000000000000u);
}

TEST(Extended80, ComparesAndTruncatesAsIeeeValues) {
  const E nan = std::numeric_limits<E>::quiet_NaN();
  EXPECT_FALSE(nan == nan);
  EXPECT_TRUE(nan != nan);
  EXPECT_FALSE(nan < 1 || nan > 1 || nan <= 1 || nan >= 1);
  EXPECT_TRUE(-E{} == E{});
  EXPECT_TRUE(SmallestSubnormal < SmallestNormal);
  EXPECT_TRUE(-SmallestNormal < -SmallestSubnormal);
  EXPECT_TRUE(-Infinity < -Largest && Largest < Infinity);
  EXPECT_TRUE(E{0.5} > 0.25f);
  EXPECT_EQ(static_cast<int>(E{-2.75}), -2);
  EXPECT_EQ(static_cast<std::uint64_t>(scaled(~std::uint64_t{0}, 0)), ~std::uint64_t{0});
  // Beyond the range: the nearest limit; a NaN: 0.
  EXPECT_EQ(static_cast<std::int32_t>(scaled(1, 40)), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(static_cast<std::int64_t>(-scaled(1, 70)), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(static_cast<std::uint64_t>(E{-1}), 0u);
  EXPECT_EQ(static_cast<int>(nan), 0);
}

// The sample that the normal suite checks: every operation over every family.
constexpr std::uint64_t SampleSeed = 0x5eed0f80;
constexpr int CasesPerFamily = 20000;

template <typename Check>
void forEachCase(Check&& check) {
  CaseSource source(SampleSeed);
  for (const testing::Operation operation : AllOperations) {
    for (const testing::Family family : AllFamilies) {
      for (int i = 0; i < CasesPerFamily; ++i) {
        const Operands operands = source.next(operation, family);
        if (testing::applies(operation, operands)) check(operation, family, operands);
      }
    }
  }
}

// The digest of the x87's outcomes over the sample, recorded on x86-64: a
// processor without the x87 checks the portable type against it.
constexpr std::uint64_t RecordedX87Digest = 0xf368ac09538707af;

TEST(Extended80, MatchesTheX87BitForBit) {
#if ROCOF_HAS_X87
  int mismatches = 0;
  std::uint64_t digest = testing::EmptyDigest;
  forEachCase([&](testing::Operation operation, testing::Family family, const Operands& o) {
    const Outcome ours = testing::evaluate(operation, o);
    const Outcome x87 = testing::evaluateOnX87(operation, o);
    digest = testing::addToDigest(digest, operation, x87);
    if (ours != x87 && ++mismatches <= 20) {
      ADD_FAILURE() << testing::nameOf(operation) << " (" << testing::nameOf(family) << ") of "
                    << describe(o.a) << " and " << describe(o.b) << ", power " << o.power << ": "
                    << describe(ours) << ", the x87 gives " << describe(x87);
    }
  });
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(digest, RecordedX87Digest)
      << "the x87's digest of the sample is 0x" << std::hex << digest;
#else
  GTEST_SKIP() << "no x87 here: the recorded digest stands for it";
#endif
}

TEST(Extended80, GivesTheRecordedResultsOfTheX87) {
  std::uint64_t digest = testing::EmptyDigest;
  forEachCase([&](testing::Operation operation, testing::Family, const Operands& o) {
    digest = testing::addToDigest(digest, operation, testing::evaluate(operation, o));
  });
  EXPECT_EQ(digest, RecordedX87Digest)
      << "the portable type's digest of the sample is 0x" << std::hex << digest;
}

}  // namespace
}  // namespace rocof
