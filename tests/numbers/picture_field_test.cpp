#include "numbers/picture_field.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "numbers/number_text.h"
#include "support/bit_patterns.h"

namespace rocof {
namespace {

using testing::single;

struct FieldCase {
  const char* what;
  Real value;
  const char* text;
};

void expectFields(std::string_view picture, const std::vector<FieldCase>& cases) {
  for (const FieldCase& c : cases) {
    EXPECT_EQ(makePictureField(picture, c.value), c.text) << picture << " " << c.what;
  }
}

TEST(PictureField, FrequencyPicture) {
  const std::vector<FieldCase> cases = {
      {"0", 0.0f, " 0.000"},
      {"single nearest 0.0004", single(0x39D1B717u), " 0.000"},
      {"0.0625", 0.0625f, " 0.063"},
      {"0.5", 0.5f, " 0.500"},
      {"single nearest 9.9996", single(0x411FFE5Du), "10.000"},
      {"single nearest 12.345", single(0x4145851Fu), "12.345"},
      {"50", 50.0f, "50.000"},
      {"single nearest 99.999", single(0x42C7FF7Du), "99.999"},
      {"single nearest 99.9996", single(0x42C7FFCCu), "%99.99960327148438 "},
      {"100", 100.0f, "%100 "},
      {"-1.5", -1.5f, "-1.500"},
      {"-12.5", -12.5f, "%-12.5 "},
  };
  expectFields("##.###", cases);
}

TEST(PictureField, VectorShiftLimitPicture) {
  const std::vector<FieldCase> cases = {
      {"0", 0.0f, " 0.00"},
      {"single nearest 0.004", single(0x3B83126Fu), " 0.00"},
      {"0.125", 0.125f, " 0.13"},
      {"single nearest 2.675", single(0x402B3333u), " 2.67"},
      {"single nearest 9.996", single(0x411FEF9Eu), "10.00"},
      {"single nearest 99.994", single(0x42C7FCEEu), "99.99"},
      {"single nearest 99.995", single(0x42C7FD71u), "%99.99500274658203 "},
      {"360", 360.0f, "%360 "},
      {"single nearest -0.004", single(0xBB83126Fu), "-0.00"},
      {"single nearest -9.99", single(0xC11FD70Au), "-9.99"},
      {"-12.5", -12.5f, "%-12.5 "},
  };
  expectFields("##.##", cases);
}

TEST(PictureField, TrippedValuePicture) {
  const std::vector<FieldCase> cases = {
      {"0", 0.0f, "  0.00"},
      {"single nearest 0.05", single(0x3D4CCCCDu), "  0.05"},
      {"12.75", 12.75f, " 12.75"},
      {"single nearest 99.995", single(0x42C7FD71u), "100.00"},
      {"360", 360.0f, "360.00"},
      {"single nearest 999.994", single(0x4479FF9Eu), "999.99"},
      {"single nearest 999.996", single(0x4479FFBEu), "%999.9959716796875 "},
      {"1234.5", 1234.5f, "%1234.5 "},
      {"-0.5", -0.5f, " -0.50"},
      {"single nearest -99.99", single(0xC2C7FAE1u), "-99.99"},
      {"single nearest -123.4", single(0xC2F6CCCDu), "%-123.4000015258789 "},
      {"single nearest 10^20", single(0x60AD78ECu), "%1.000000020040877E+020 "},
      {"single 0x72C50F67 (its digits need 64-bit steps)", single(0x72C50F67u),
       "%7.806357404908408E+030 "},
  };
  expectFields("###.##", cases);
}

TEST(PictureField, PresentRocofPicture) {
  const std::vector<FieldCase> cases = {
      {"0", 0.0f, "0.00"},
      {"single nearest 0.05", single(0x3D4CCCCDu), "0.05"},
      {"single nearest 0.996", single(0x3F7EF9DBu), "1.00"},
      {"1.5", 1.5f, "1.50"},
      {"single nearest 9.995", single(0x411FEB85u), "9.99"},
      {"single nearest 9.996", single(0x411FEF9Eu), "%9.996000289916992 "},
      {"12.75", 12.75f, "%12.75 "},
      {"-0.5", -0.5f, "%-.5 "},
      {"single nearest -0.004", single(0xBB83126Fu), "%-4.000000189989805E-003 "},
      {"single nearest -1E-30", single(0x8DA24260u), "%-1.000000003171077E-030 "},
      {"single nearest -1E-37", single(0x82081CEAu), "0.00"},
      {"single 0x92F08807 (its digits need 64-bit steps)", single(0x92F08807u),
       "%-1.517966270947013E-027 "},
  };
  expectFields("#.##", cases);
}

TEST(PictureField, NegativeZeroAndTinyValuesShowAsZero) {
  EXPECT_EQ(makePictureField("##.##", -0.0f), " 0.00");
  EXPECT_EQ(makePictureField("##.##", single(0x80000001u)), " 0.00");
  EXPECT_EQ(makePictureField("###.##", single(0x00000001u)), "  0.00");
}

TEST(PictureField, RoundingCarriesIntoAnEmptyIntegerPart) {
  EXPECT_EQ(makePictureField("#.##", 0.998f), "1.00");
  EXPECT_EQ(makePictureField("##.###", -0.9996f), "-1.000");
  EXPECT_EQ(makePictureField("##.##", -9.996f), "%-9.996000289916992 ");
}

// Reference: the exact decimal expansion of the single (a single has at most
// 149 fraction digits), rounded half away from zero to the picture's decimals.
Text expectedField(std::string_view picture, Real value) {
  const std::size_t before = picture.find('.');
  const std::size_t decimals = picture.size() - before - 1;
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%.160f", static_cast<double>(std::fabs(value)));
  std::string exact = buffer;
  const bool tiny = std::fabs(value) < 1e-36f;
  const bool negative = value < 0 && !tiny;
  const std::size_t point = exact.find('.');
  std::string integer = tiny ? "0" : exact.substr(0, point);
  std::string fraction = tiny ? std::string(decimals, '0') : exact.substr(point + 1, decimals);
  if (!tiny && exact[point + 1 + decimals] >= '5') {
    std::string all = integer + fraction;
    std::size_t i = all.size();
    while (i > 0 && all[i - 1] == '9') all[--i] = '0';
    if (i == 0) {
      all.insert(0, 1, '1');
    } else {
      ++all[i - 1];
    }
    integer = all.substr(0, all.size() - decimals);
    fraction = all.substr(all.size() - decimals);
  }
  const Text text = (negative ? "-" : "") + integer + "." + fraction;
  if (integer.size() > before || text.size() > picture.size()) {
    Text number = makeNumberText(value);
    if (number[0] == ' ') number.erase(0, 1);
    return "%" + number + " ";
  }
  return std::string(picture.size() - text.size(), ' ') + text;
}

void expectLikeTheExactExpansion(Real value) {
  for (const std::string_view picture : {"##.###", "##.##", "###.##", "#.##"}) {
    const Text text = makePictureField(picture, value);
    ASSERT_EQ(text, expectedField(picture, value)) << picture << " " << value;
    if (text[0] == '%') {
      ASSERT_GE(text.size(), 4u);
      ASSERT_EQ(text.back(), ' ');
      ASSERT_NE(text[text.size() - 2], ' ');
      ASSERT_TRUE(text[1] == '-' || (text[1] >= '0' && text[1] <= '9')) << text;
      ASSERT_EQ(text[1] == '-', value < 0) << text;
    } else {
      ASSERT_EQ(text.size(), picture.size());
    }
  }
}

TEST(PictureField, RoundsLikeTheExactValueHalfAwayFromZero) {
  std::mt19937 random(31);
  // Any single at all.
  for (int i = 0; i < 100000; ++i) {
    const Real value = std::bit_cast<Real>(static_cast<std::uint32_t>(random()));
    if (std::isfinite(value)) expectLikeTheExactExpansion(value);
  }
  // Values the pictures can hold, and a little beyond.
  std::uniform_real_distribution<float> range(-1100.0f, 1100.0f);
  for (int i = 0; i < 100000; ++i) expectLikeTheExactExpansion(range(random));
}

TEST(PictureField, RoundsTheSinglesNextToEachHalfway) {
  // The singles on both sides of every halfway point n / 2000 below 12.
  for (int n = -24000; n <= 24000; n += 2) {
    const Real near = static_cast<Real>((n + 1) / 2000.0);
    Real value = std::nextafter(std::nextafter(near, -100.0f), -100.0f);
    for (int step = 0; step < 5; ++step) {
      expectLikeTheExactExpansion(value);
      value = std::nextafter(value, 100.0f);
    }
  }
}

TEST(PictureField, TakesEveryCharacterBeforeThePointAsADigitPosition) {
  EXPECT_EQ(makePictureField("####", 12.5f), "  13");
  EXPECT_EQ(makePictureField("##", 99.5f), "%99.5 ");
  EXPECT_EQ(makePictureField("#.#", 0.96f), "1.0");
}

}  // namespace
}  // namespace rocof
