#include "decode/measurement_derivation.h"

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

constexpr Real Untouched = -7.0f;  // no report can yield a negative value

class DerivationTest : public ::testing::Test {
 protected:
  DerivationTest() { values = {Untouched, Untouched, Untouched, Untouched, Untouched, Untouched}; }

  void setFields(const Text& f1, const Text& f2, const Text& f3, const Text& f4, const Text& f5,
                 const Text& f6) {
    lineTable[1] = f1;
    lineTable[2] = f2;
    lineTable[3] = f3;
    lineTable[4] = f4;
    lineTable[5] = f5;
    lineTable[6] = f6;
  }

  // Both parts, as a report's processing runs them; the code raised, or 0.
  int deriveCode() {
    try {
      deriveVectorShift(lineTable, values);
      static_cast<void>(deriveRocof(lineTable, values));
    } catch (const RunTimeError& error) {
      return error.code;
    }
    return 0;
  }

  LineTable lineTable;
  MeasurementSet values;
};

TEST_F(DerivationTest, DerivesTheFrequencyCappedAt99) {
  struct Case {
    Text periodCount;
    std::uint32_t frequencyBits;
  } const cases[] = {
      {"9C40", 0x42480000},  // 40000: exactly 50
      {"8235", 0x4270009D},  // 33333: 60.0005989074707
      {"4E20", 0x42C60000},  // 20000: 100 becomes 99
      {"4EEA", 0x42C60000},  // 20202: 99.0000991821289 becomes 99
      {"4EEB", 0x42C5FD8B},  // 20203: 98.99520111083984 stays
      {"1", 0x42C60000},     // 1: 2000000 becomes 99
  };
  for (const Case& c : cases) {
    setFields(c.periodCount, "0", "0", "0", "0", "0");
    deriveVectorShift(lineTable, values);
    EXPECT_EQ(bitsOf(values.frequency), c.frequencyBits) << c.periodCount;
  }
}

TEST_F(DerivationTest, DerivesTheLimitsAndRocofValues) {
  setFields("9C40", "0064", "0000", "1", "14", "0");
  EXPECT_EQ(deriveCode(), 0);
  EXPECT_EQ(bitsOf(values.vectorShiftLimit), 0x3F666666u);  // 0.8999999761581421
  EXPECT_EQ(bitsOf(values.rocofLimit), 0x3D4CCCCDu);        // 0.05000000074505806
  EXPECT_EQ(bitsOf(values.rocofPresent), 0x3F800000u);      // 20 steps: exactly 1
  EXPECT_EQ(bitsOf(values.rocofTripped), 0u);
  EXPECT_EQ(values.vectorShiftTripped, Untouched);  // kept by trip detection alone
}

TEST_F(DerivationTest, EachPartStoresItsOwnValuesAndHandsOnTheCountsForTripDetection) {
  setFields("9C40", "0064", "03E8", "1", "2", "14");
  const VectorShiftCounts counts = deriveVectorShift(lineTable, values);
  EXPECT_EQ(counts.periodCount, 40000.0f);
  EXPECT_EQ(counts.vectorTripCount, 1000.0f);
  // Frequency and limit are stored; the R.O.C.O.F. values not yet.
  EXPECT_EQ(values.frequency, 50.0f);
  EXPECT_EQ(bitsOf(values.vectorShiftLimit), 0x3F666666u);
  EXPECT_EQ(values.rocofLimit, Untouched);
  EXPECT_EQ(values.rocofTripped, Untouched);

  EXPECT_EQ(deriveRocof(lineTable, values), 1.0f);
  EXPECT_EQ(bitsOf(values.rocofLimit), 0x3D4CCCCDu);
  EXPECT_EQ(bitsOf(values.rocofPresent), 0x3DCCCCCDu);  // 0.1
  EXPECT_EQ(values.rocofTripped, 1.0f);
}

TEST_F(DerivationTest, EmptyOrZeroPeriodCountDropsTheReportUntouched) {
  for (const Text& periodCount : {Text(), Text("0000"), Text("\n"), Text("zz")}) {
    setFields(periodCount, "0064", "03E8", "1", "2", "14");
    EXPECT_EQ(deriveCode(), ErrorCode::DivisionByZero) << periodCount;
    EXPECT_EQ(values.frequency, Untouched);
    EXPECT_EQ(values.vectorShiftLimit, Untouched);
    EXPECT_EQ(values.rocofLimit, Untouched);
    EXPECT_EQ(values.rocofPresent, Untouched);
    EXPECT_EQ(values.rocofTripped, Untouched);
  }
}

TEST_F(DerivationTest, OverflowingVectorShiftLimitKeepsTheFrequency) {
  // 360 * 2^120 / 1 lies beyond the single range.
  setFields("1", "1" + Text(30, '0'), "0", "1", "2", "3");
  EXPECT_EQ(deriveCode(), ErrorCode::Overflow);
  EXPECT_EQ(values.frequency, 99.0f);
  EXPECT_EQ(values.vectorShiftLimit, Untouched);
  EXPECT_EQ(values.rocofLimit, Untouched);
}

TEST_F(DerivationTest, LateFailureKeepsWhatEarlierStepsStored) {
  // Field 6 of forty significant positions overflows in its conversion.
  setFields("9C40", "0064", "03E8", "1", "2", "1" + Text(39, '0'));
  EXPECT_EQ(deriveVectorShift(lineTable, values).vectorTripCount, 1000.0f);
  EXPECT_EQ(deriveCode(), ErrorCode::Overflow);
  EXPECT_EQ(values.frequency, 50.0f);
  EXPECT_EQ(bitsOf(values.vectorShiftLimit), 0x3F666666u);
  EXPECT_EQ(bitsOf(values.rocofLimit), 0x3D4CCCCDu);
  EXPECT_EQ(bitsOf(values.rocofPresent), 0x3DCCCCCDu);
  EXPECT_EQ(values.rocofTripped, Untouched);
}

}  // namespace
}  // namespace rocof
