#include "decode/hex_field.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "common/run_time_error.h"

namespace rocof {
namespace {

std::uint32_t bitsOf(Real value) {
  return std::bit_cast<std::uint32_t>(value);
}

int codeOf(const Text& text) {
  try {
    static_cast<void>(decodeHexField(text));
  } catch (const RunTimeError& error) {
    return error.code;
  }
  return 0;
}

struct DecodeCase {
  const char* name;
  Text text;
  std::uint32_t bits;  // the expected single, as its bit pattern
};

TEST(DecodeHexField, YieldsTheValueOfEachNumeral) {
  const DecodeCase cases[] = {
      {"empty", "", 0x00000000},
      {"9C40", "9C40", 0x471C4000},    // 40000
      {"8235", "8235", 0x47023500},    // 33333
      {"0064", "0064", 0x42C80000},    // 100
      {"FFFF", "FFFF", 0x477FFF00},    // 65535
      {"10000", "10000", 0x47800000},  // 65536
      {"single digit", "7", 0x40E00000},
      {"all digits", "0123456789ABCDEF", 0x5B91A2B4},  // 0x0123456789ABCDEF, rounded
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(bitsOf(decodeHexField(c.text)), c.bits) << c.name;
  }
}

TEST(DecodeHexField, CountsEveryOtherCharacterAsDigitZeroInItsPosition) {
  const DecodeCase cases[] = {
      {"lower-case c", "9c40", 0x47104000},                        // 36928
      {"leading blank", " 9C40", 0x471C4000},                      // 40000
      {"leading line feed", "\n9C40", 0x471C4000},                 // 40000
      {"trailing blank", "9C40 ", 0x491C4000},                     // 640000
      {"trailing high code", "9C40\xB9", 0x491C4000},              // 185 is not the digit 9
      {"leading code 255", Text(1, '\xFF') + "9C40", 0x471C4000},  // 40000
      {"colon", ":", 0},
      {"code 64", "@", 0},
      {"G", "G", 0},
      {"a", "a", 0},
      {"slash and G inside", "1/G1", 0x45800800},        // 0x1001
      {"nul inside", Text{'1', '\0', '1'}, 0x43808000},  // 0x101
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(bitsOf(decodeHexField(c.text)), c.bits) << c.name;
  }
}

TEST(DecodeHexField, RoundsEachPartialSumToSingle) {
  const DecodeCase cases[] = {
      {"FFFFFF is exact", "FFFFFF", 0x4B7FFFFF},           // 16777215
      {"1000001 ties to even", "1000001", 0x4B800000},     // 16777217 gives 16777216
      {"FFFFFFF", "FFFFFFF", 0x4D800000},                  // 268435455 gives 268435456
      {"1000003 ties up to even", "1000003", 0x4B800002},  // 16777219 gives 16777220
      // 2^32 + 0x180 rounds to 2^32 + 512 in one step, but position by
      // position 2^32 + 0x100 first ties down to 2^32 and the last 8 is lost.
      {"rounded step by step", "100000180", 0x4F800000},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(bitsOf(decodeHexField(c.text)), c.bits) << c.name;
  }
}

TEST(DecodeHexField, ReachesTheLargestSingleAndNoFurther) {
  const Text zeros26(26, '0');
  // 0xFFFFFF * 2^104 is the largest single.
  EXPECT_EQ(bitsOf(decodeHexField("FFFFFF" + zeros26)), 0x7F7FFFFFu);
  // Less than half a unit above it still rounds down to it.
  EXPECT_EQ(bitsOf(decodeHexField("FFFFFF7" + Text(25, '0'))), 0x7F7FFFFFu);
  // Exactly half a unit above it ties to even, which is 2^128: overflow.
  EXPECT_EQ(codeOf("FFFFFF8" + Text(25, '0')), ErrorCode::Overflow);
  // Thirty-two F: the partial sums climb to the largest single, then over it.
  EXPECT_EQ(codeOf(Text(32, 'F')), ErrorCode::Overflow);
  // Thirty-one significant positions never overflow.
  EXPECT_EQ(bitsOf(decodeHexField(Text(31, 'F'))), 0x7D800000u);        // 2^124
  EXPECT_EQ(bitsOf(decodeHexField("1" + Text(31, '0'))), 0x7D800000u);  // 2^124
  // A single digit of weight 2^128.
  EXPECT_EQ(codeOf("1" + Text(32, '0')), ErrorCode::Overflow);
}

TEST(DecodeHexField, FortyCharacterNumeralsOverflowUnlessAllZero) {
  for (const char first : Text("123456789ABCDEF")) {
    const Text numeral = first + Text(39, '0');
    EXPECT_EQ(codeOf(numeral), ErrorCode::Overflow) << numeral;
    EXPECT_EQ(codeOf(Text(1, ' ') + numeral), ErrorCode::Overflow) << numeral;
    EXPECT_EQ(codeOf(Text(500, 'z') + numeral), ErrorCode::Overflow) << numeral;
  }
  EXPECT_EQ(codeOf("F" + Text(39, 'F')), ErrorCode::Overflow);
  EXPECT_EQ(bitsOf(decodeHexField(Text(40, '0'))), 0u);
  EXPECT_EQ(bitsOf(decodeHexField(Text(40, 'g'))), 0u);
  EXPECT_EQ(bitsOf(decodeHexField(Text(20, ' ') + Text(20, '\n'))), 0u);
}

TEST(DecodeHexField, HandlesTextsOfTheLongestLength) {
  // Weights up to 16^32766 lie far beyond even the Wide range.
  Text longest(TextLengthLimit, '0');
  EXPECT_EQ(bitsOf(decodeHexField(longest)), 0u);
  longest.back() = 'F';
  EXPECT_EQ(bitsOf(decodeHexField(longest)), 0x41700000u);  // 15
  longest.front() = '1';
  EXPECT_EQ(codeOf(longest), ErrorCode::Overflow);
  // A digit just past the Wide exponent range.
  EXPECT_EQ(codeOf("8" + Text(4096, '0')), ErrorCode::Overflow);
}

}  // namespace
}  // namespace rocof
