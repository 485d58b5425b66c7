#include "numbers/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "support/bit_patterns.h"
#include "support/run_time_error_matchers.h"
#include "support/wide_reference.h"

namespace rocof {
namespace {

using testing::reference;
using testing::single;

struct TextCase {
  const char* what;
  Wide value;
  const char* text;
};

const std::vector<TextCase> TextCases = {
    {"0", 0.0, " 0"},
    {"-0", -0.0, " 0"},
    {"1", 1.0, " 1"},
    {"360", 360.0, " 360"},
    {"-12", -12.0, "-12"},
    {"1234567", 1234567.0, " 1234567"},
    {"12345678", 12345678.0, " 12345678"},
    {"single nearest 123456789", single(0x4CEB79A3u), " 123456792"},
    {"single nearest 10^15", single(0x58635FA9u), " 999999986991104"},
    {"0.5", 0.5, " .5"},
    {"-0.25", -0.25, "-.25"},
    {"0.125", 0.125, " .125"},
    {"-2.5", -2.5, "-2.5"},
    {"100.5", 100.5, " 100.5"},
    {"single nearest 0.1", single(0x3DCCCCCDu), " .1000000014901161"},
    {"single nearest 12.345", single(0x4145851Fu), " 12.34500026702881"},
    {"single nearest 99.999", single(0x42C7FF7Du), " 99.99900054931641"},
    {"single nearest 0.996", single(0x3F7EF9DBu), " .9959999918937683"},
    {"single nearest 2.675", single(0x402B3333u), " 2.674999952316284"},
    {"0.0625", 0.0625, " 6.25E-002"},
    {"single nearest 0.05", single(0x3D4CCCCDu), " 5.000000074505806E-002"},
    {"single nearest 0.005", single(0x3BA3D70Au), " 4.999999888241291E-003"},
    {"single nearest -0.004", single(0xBB83126Fu), "-4.000000189989805E-003"},
    {"single nearest 1E-7", single(0x33D6BF95u), " 1.000000011686097E-007"},
    {"single nearest 10^16", single(0x5A0E1BCAu), " 1.000000027256422E+016"},
    {"single nearest 10^20", single(0x60AD78ECu), " 1.000000020040877E+020"},
    {"largest single", single(0x7F7FFFFFu), " 3.402823466385289E+038"},
    {"0.25 + double 0.005", wideScaled(0x828f5c28f5c28f60, -65), " .255"},
    {"12 + double 0.005", wideScaled(0xc0147ae147ae147b, -60), " 12.005"},
    {"single nearest 0.05 + double 0.005", wideScaled(0xe147ae47ae147b00, -68),
     " 5.500000074505806E-002"},
    {"double nearest 0.05", wideScaled(0xccccccccccccd000, -68), " 5E-002"},
    {"1234567890123456.5 (tie to even)", wideScaled(0x8c5aa79157581000, -13), " 1234567890123456"},
    {"1234567890123456.75", wideScaled(0x8c5aa79157581800, -13), " 1234567890123457"},
    {"100 - 2^-57 (carry)", wideScaled(0xc7ffffffffffffff, -57), " 100"},
    {"nearest 0.1 - 10^-20 (carry keeps exponent form)", wideScaled(0xcccccccccccccccb, -67),
     " 1E-001"},
    // Beyond the table: exponents of two digits and the smallest singles.
    {"1E-10 as a single", single(0x2EDBE6FFu), " 1.000000013351432E-010"},
    {"smallest single", single(0x00000001u), " 1.401298464324817E-045"},
    {"2^52 (sixteen digits, scaled)", wideScaled(1, 52), " 4503599627370496"},
    {"2^52 - 1 (own digits)", wideScaled(1, 52) - 1, " 4503599627370495"},
    {"2^53 + 1", wideScaled(1, 53) + 1, " 9007199254740993"},
    {"10^16 - 1", Wide{9999999999999999}, " 9999999999999999"},
    {"10^16 exactly", 1e16, " 1E+016"},
    {"-0.1 exactly as a double", -0.1, "-.1"},
    {"2^53 + 0.5 (a whole number at 64 bits)", wideScaled(1, 53) + 0.5, " 9007199254740992"},
    // Singles whose last digit depends on every step rounding to 64 bits: a
    // wider significand gives another one.
    {"single 0x92F08807", single(0x92F08807u), "-1.517966270947013E-027"},
    {"single 0x191883CF", single(0x191883CFu), " 7.884834352778636E-024"},
    {"single 0x09FFAFC3 (not shortened)", single(0x09FFAFC3u), " 6.155430250332829E-033"},
    {"single 0x72C50F67", single(0x72C50F67u), " 7.806357404908408E+030"},
    {"single 0x7E8470C9", single(0x7E8470C9u), " 8.802185472804756E+037"},
};

TEST(NumberText, WritesEachValueInItsLayout) {
  for (const TextCase& c : TextCases) {
    EXPECT_EQ(makeNumberText(c.value), c.text) << c.what;
  }
}

TEST(NumberText, TheInputsAreTheValuesTheyClaimToBe) {
  // The wide values of the table, formed the way the system forms them.
  EXPECT_EQ(Wide{0.25} + 0.005, wideScaled(0x828f5c28f5c28f60, -65));
  EXPECT_EQ(Wide{12.0} + 0.005, wideScaled(0xc0147ae147ae147b, -60));
  EXPECT_EQ(static_cast<Wide>(0.05f) + 0.005, wideScaled(0xe147ae47ae147b00, -68));
  EXPECT_EQ(static_cast<Wide>(0.05), wideScaled(0xccccccccccccd000, -68));
  EXPECT_EQ(single(0x3DCCCCCDu), static_cast<Wide>(0.1f));
}

struct FormCase {
  const char* what;
  Wide value;
  bool negative;
  const char* digits;
  int exponent;
};

TEST(DecimalForm, GivesDigitsAndThePowerOfTheLastDigit) {
  const std::vector<FormCase> cases = {
      {"zero", 0.0, false, "0", 0},
      {"negative zero", -0.0, false, "0", 0},
      {"small whole number", 7.0, false, "7", 0},
      {"negative whole number", -4503599627370495.0, true, "4503599627370495", 0},
      {"whole number at 2^52 takes sixteen digits", wideScaled(1, 52), false, "4503599627370496",
       0},
      {"fraction", 0.5, false, "5000000000000000", -16},
      {"below 0.1", 0.0625, false, "6250000000000000", -17},
      {"rounding carries into a seventeenth digit", wideScaled(0xc7ffffffffffffff, -57), false,
       "10000000000000000", -14},
      {"large single", single(0x7F7FFFFFu), false, "3402823466385289", 23},
      {"whole number above 2^53 with a fraction bit", wideScaled(1, 53) + 0.5, false,
       "9007199254740992", 0},
  };
  for (const FormCase& c : cases) {
    const DecimalForm form = toDecimalForm(c.value);
    EXPECT_EQ(form.negative, c.negative) << c.what;
    EXPECT_EQ(form.digits, c.digits) << c.what;
    EXPECT_EQ(form.exponent, c.exponent) << c.what;
  }
}

using testing::raisedCode;

TEST(NumberText, RaisesOverflowForValuesThatAreNotFinite) {
  const Wide infinity = std::numeric_limits<Wide>::infinity();
  const Wide notANumber = std::numeric_limits<Wide>::quiet_NaN();
  for (const Wide value : {infinity, -infinity, notANumber}) {
    EXPECT_EQ(raisedCode([&] { toDecimalForm(value); }), ErrorCode::Overflow);
    EXPECT_EQ(raisedCode([&] { static_cast<void>(makeNumberText(value)); }), ErrorCode::Overflow);
  }
}

TEST(FixedPointText, WritesEveryMagnitudeWithoutExponent) {
  EXPECT_EQ(makeFixedPointText(toDecimalForm(single(0x3D4CCCCDu))), " .05000000074505806");
  EXPECT_EQ(makeFixedPointText(toDecimalForm(Wide{0.0} - 0.005)), "-.005");
  EXPECT_EQ(makeFixedPointText(toDecimalForm(single(0x5A0E1BCAu))), " 10000000272564220");
  EXPECT_EQ(makeFixedPointText(toDecimalForm(0.0)), " 0");
  EXPECT_EQ(makeFixedPointText(toDecimalForm(wideScaled(0xc7ffffffffffffff, -57))), " 100");
  EXPECT_EQ(makeFixedPointText(toDecimalForm(wideScaled(0xcccccccccccccccb, -67))), " .1");
}

// Random finite values of the whole 80-bit range, subnormals included.
std::vector<Wide> randomWideValues(std::size_t count) {
  std::mt19937_64 random(20240611);
  std::uniform_int_distribution<int> exponent(-16445, 16383);
  std::uniform_int_distribution<int> nearExponent(-340, 340);
  std::vector<Wide> values;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t significand = random() | (std::uint64_t{1} << 63);
    const int power = i % 2 == 0 ? exponent(random) : nearExponent(random);
    Wide value = ldexp(static_cast<Wide>(significand), power - 63);
    if (random() & 1) value = -value;
    values.push_back(value);
  }
  return values;
}

// The 16 digits of a correctly rounded conversion, as (whole number, power of
// ten of its last digit).
struct Scaled {
  std::uint64_t digits;
  int exponent;
};

Scaled correctlyRounded(long double magnitude) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15Le", magnitude);
  const std::string text = buffer;
  const std::string digits = text.substr(0, 1) + text.substr(2, 15);
  const int power = std::atoi(text.c_str() + text.find('e') + 1);
  return {std::stoull(digits), power - 15};
}

std::uint64_t timesPowerOfTen(std::uint64_t digits, int power) {
  while (power-- > 0) digits *= 10;
  return digits;
}

// Within the range of three-digit exponents the digits are at most one unit
// of the 16th digit away from a correctly rounded conversion. Beyond it the
// power of ten loses precision with the size of its exponent (k x log2(10) is
// rounded to 64 bits), up to nine units at the ends of the 80-bit range.
TEST(DecimalForm, StaysCloseToTheCorrectlyRoundedDigits) {
  for (const Wide value : randomWideValues(200000)) {
    const DecimalForm form = toDecimalForm(value);
    ASSERT_EQ(form.negative, value < 0);
    ASSERT_TRUE(form.digits.size() == 16 ||
                (form.digits.size() == 17 && form.digits == "10000000000000000"))
        << form.digits;
    const long double magnitude = std::fabs(reference(value));
    const Scaled rounded = correctlyRounded(magnitude);
    const int common = std::min(form.exponent, rounded.exponent);
    const std::uint64_t ours = timesPowerOfTen(std::stoull(form.digits), form.exponent - common);
    const std::uint64_t theirs = timesPowerOfTen(rounded.digits, rounded.exponent - common);
    const bool threeDigitExponent = magnitude > 1e-99L && magnitude < 1e99L;
    const std::uint64_t unit = timesPowerOfTen(threeDigitExponent ? 1 : 9,
                                               std::max(form.exponent, rounded.exponent) - common);
    const std::uint64_t difference = ours > theirs ? ours - theirs : theirs - ours;
    ASSERT_LE(difference, unit) << form.digits << "E" << form.exponent << " against "
                                << rounded.digits << "E" << rounded.exponent;
  }
}

TEST(DecimalForm, KeepsTheOwnDigitsOfWholeNumbersBelow2To52) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t whole = random() >> (12 + random() % 52);
    if (whole == 0) continue;
    const DecimalForm form = toDecimalForm(static_cast<Wide>(whole));
    ASSERT_EQ(form.digits, std::to_string(whole));
    ASSERT_EQ(form.exponent, 0);
  }
}

// The text is the sign position, then digits with at most one point, and an
// exponent of "E", a sign and three digits in the exponent layout; a fraction
// never ends in "0" or ".". It reads back as the value within its 16 digits.
void expectWellFormed(const Text& text, Wide value) {
  ASSERT_GE(text.size(), 2u) << text;
  ASSERT_TRUE(text[0] == ' ' || text[0] == '-') << text;
  ASSERT_EQ(text[0] == '-', value < 0) << text;
  const std::size_t e = text.find('E');
  const std::string number = text.substr(1, e == Text::npos ? Text::npos : e - 1);
  ASSERT_FALSE(number.empty()) << text;
  ASSERT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << text;
  const std::size_t point = number.find('.');
  if (point != std::string::npos) {
    ASSERT_EQ(number.find('.', point + 1), std::string::npos) << text;
    ASSERT_NE(number.back(), '0') << text;
    ASSERT_NE(number.back(), '.') << text;
  }
  if (e != Text::npos) {
    ASSERT_EQ(text.size(), e + 5) << text;
    ASSERT_TRUE(text[e + 1] == '+' || text[e + 1] == '-') << text;
    ASSERT_EQ(text.find_first_not_of("0123456789", e + 2), Text::npos) << text;
  }
  ASSERT_LE(text.size(), 23u) << text;
  const long double back = std::strtold(text.c_str(), nullptr);
  const long double exact = reference(value);
  ASSERT_LE(std::fabs(back - exact), std::fabs(exact) * 1e-15L) << text;
}

TEST(NumberText, IsWellFormedForSinglesAndTheirShiftedSums) {
  std::mt19937 random(99);
  for (int i = 0; i < 200000; ++i) {
    const Real stored = std::bit_cast<Real>(static_cast<std::uint32_t>(random()));
    if (!std::isfinite(stored)) continue;
    const Wide value = stored;
    expectWellFormed(makeNumberText(value), value);
    const Wide shifted = value > 0 ? value + 0.005 : value - 0.005;
    expectWellFormed(makeNumberText(shifted), shifted);
  }
}

}  // namespace
}  // namespace rocof
