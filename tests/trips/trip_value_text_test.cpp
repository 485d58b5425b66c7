#include "trips/trip_value_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "common/real.h"
#include "common/run_time_error.h"
#include "numbers/number_text.h"
#include "support/bit_patterns.h"

namespace rocof {
namespace {

using testing::single;

struct TripCase {
  const char* what;
  Real value;
  const char* text;
};

TEST(TripValueText, RoundsVectorShiftValuesThroughTheShift) {
  struct ShiftCase {
    const char* what;
    Real value;
    const char* shiftedText;  // the 16 digits of the shifted value in fixed point
    const char* text;
  };
  const std::vector<ShiftCase> cases = {
      {"12", 12.0f, " 12.005", " 12.00"},
      {"12.345", single(0x4145851Fu), " 12.35000026702881", " 12.35"},
      {"7.2", single(0x40E66666u), " 7.204999809265137", " 7.20"},
      {"2.675", single(0x402B3333u), " 2.679999952316284", " 2.67"},
      {"99.999", single(0x42C7FF7Du), " 100.0040005493164", " 100.00"},
      {"359.99", single(0x43B3FEB8u), " 359.994990234375", " 359.99"},
      {"0.25", 0.25f, " .255", "0.25"},
      {"0.05", single(0x3D4CCCCDu), " .05500000074505806", "0.05"},
      {"0", 0.0f, "-.005", "-0.00"},
      {"-0.25", -0.25f, "-.255", "-0.25"},
      {"-0.5", -0.5f, "-.505", "-0.50"},
      {"-7.2", single(0xC0E66666u), "-7.204999809265137", "-7.20"},
      // The sum rounded to 64 bits falls just below v + 0.005 and is cut
      // there; an exact sum would round up.
      {"single 0x558EA880", single(0x558EA880u), " 19606794141696", " 19606794141696.00"},
      {"single 0x562C6D07", single(0x562C6D07u), " 47396067213312", " 47396067213312.00"},
  };
  for (const ShiftCase& c : cases) {
    const Wide value = c.value;
    const Wide shifted = value > 0 ? value + 0.005 : value - 0.005;
    EXPECT_EQ(makeFixedPointText(toDecimalForm(shifted)), c.shiftedText) << c.what;
    EXPECT_EQ(makeTripValueText(c.value, true), c.text) << c.what;
  }
}

TEST(TripValueText, RoundsRocofValuesThroughTheShiftAsWell) {
  // The relay sends R.O.C.O.F. values in steps of 0.05 Hz/second; a step
  // count whose single lies just below its multiple (7: 0.3499999940...,
  // 14: 0.699999988...) still gives the value the relay sent.
  struct RocofCase {
    int field;
    std::uint32_t bits;
    const char* text;
  };
  const std::vector<RocofCase> cases = {
      {1, 0x3D4CCCCDu, "0.05"},     {2, 0x3DCCCCCDu, "0.10"},   {7, 0x3EB33333u, "0.35"},
      {14, 0x3F333333u, "0.70"},    {20, 0x3F800000u, " 1.00"}, {30, 0x3FC00000u, " 1.50"},
      {255, 0x414C0000u, " 12.75"},
  };
  for (const RocofCase& c : cases) {
    const Real value = storeReal(0.05 * static_cast<Wide>(c.field));
    ASSERT_EQ(std::bit_cast<std::uint32_t>(value), c.bits) << c.field;
    EXPECT_EQ(makeTripValueText(value, true), c.text) << c.field;
  }
}

TEST(TripValueText, GivesEveryRocofStepCountAsTheRelaySentIt) {
  for (int field = 1; field <= 0xFFFF; ++field) {
    const Real value = storeReal(0.05 * static_cast<Wide>(field));
    const int hundredths = 5 * field;
    char expected[32];
    std::snprintf(expected, sizeof expected, "%s%d.%02d", field < 20 ? "" : " ", hundredths / 100,
                  hundredths % 100);
    ASSERT_EQ(makeTripValueText(value, true), expected) << field;
  }
}

TEST(TripValueText, CutsWithoutTheShift) {
  // Without the shift the 16-digit form is cut after two decimals.
  EXPECT_EQ(makeTripValueText(single(0x3EB33333u), false), "0.34");
  EXPECT_EQ(makeTripValueText(single(0x3F333333u), false), "0.69");
  EXPECT_EQ(makeTripValueText(1.5f, false), " 1.50");
  EXPECT_EQ(makeTripValueText(0.0f, false), " 0.00");
  EXPECT_EQ(makeTripValueText(-0.0f, false), " 0.00");
}

TEST(TripValueText, WritesLargeAndTinyMagnitudesInFixedPoint) {
  EXPECT_EQ(makeTripValueText(single(0x7F7FFFFFu), false),
            " 340282346638528900000000000000000000000.00");
  EXPECT_EQ(makeTripValueText(single(0x5A0E1BCAu), true), " 10000000272564220.00");
  EXPECT_EQ(makeTripValueText(single(0x00000001u), false), "0.00");
  EXPECT_EQ(makeTripValueText(single(0x80000001u), false), "-0.00");
  EXPECT_EQ(makeTripValueText(single(0x80000001u), true), "-0.00");
  EXPECT_EQ(makeTripValueText(single(0x00000001u), true), "0.00");
}

TEST(TripValueText, RaisesOverflowForValuesThatAreNotFinite) {
  for (const Real value : {INFINITY, -INFINITY, NAN}) {
    try {
      static_cast<void>(makeTripValueText(value, true));
      ADD_FAILURE() << value;
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.code, ErrorCode::Overflow);
    }
  }
}

// Reference from the exact decimal expansion of the single: without the shift
// it is cut after two decimals, with the shift rounded half away from zero at
// two decimals (zero counts as negative there, as it is moved to -0.005). For
// these magnitudes the 16-digit form never crosses a hundredth that the exact
// value does not reach.
Text expectedTripText(Real value, bool shift) {
  if (value == 0 && !shift) return " 0.00";
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%.160f", static_cast<double>(std::fabs(value)));
  const std::string exact = buffer;
  const std::size_t point = exact.find('.');
  std::string digits = exact.substr(0, point) + exact.substr(point + 1, 2);
  if (shift && exact[point + 3] >= '5') {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(0, 1, '1');
    } else {
      ++digits[i - 1];
    }
  }
  const std::string integer = digits.substr(0, digits.size() - 2);
  const std::string text = integer + "." + digits.substr(digits.size() - 2);
  if (value < 0 || (shift && value == 0)) return "-" + text;
  return integer == "0" ? text : " " + text;
}

TEST(TripValueText, CutsTheExactExpansionOfModerateValues) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> degrees(-400.0f, 400.0f);
  std::uniform_real_distribution<float> exponent(-12.0f, 12.0f);
  for (int i = 0; i < 100000; ++i) {
    for (const Real value : {degrees(random), std::pow(10.0f, exponent(random))}) {
      for (const bool shift : {false, true}) {
        ASSERT_EQ(makeTripValueText(value, shift), expectedTripText(value, shift))
            << value << " " << shift;
        ASSERT_EQ(makeTripValueText(-value, shift), expectedTripText(-value, shift))
            << -value << " " << shift;
      }
    }
  }
}

TEST(TripValueText, RoundsHalfwayValuesAwayFromZeroWithTheShift) {
  // Values whose single holds the halfway point exactly.
  EXPECT_EQ(makeTripValueText(0.125f, true), "0.13");
  EXPECT_EQ(makeTripValueText(-0.125f, true), "-0.13");
  EXPECT_EQ(makeTripValueText(2.375f, true), " 2.38");
  EXPECT_EQ(makeTripValueText(0.125f, false), "0.12");
}

}  // namespace
}  // namespace rocof
