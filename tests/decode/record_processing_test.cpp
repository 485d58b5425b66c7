#include "decode/record_processing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "common/run_time_error.h"

namespace rocof {
namespace {

using ::testing::_;
using ::testing::InSequence;
using ::testing::Invoke;
using ::testing::StrictMock;

std::uint32_t bitsOf(Real value) {
  return std::bit_cast<std::uint32_t>(value);
}

class MockRecordSteps : public RecordSteps {
 public:
  MOCK_METHOD(void, detectVectorTrip, (Real periodCount, Real vectorTripCount), (override));
  MOCK_METHOD(void, detectRocofTrip, (Real rocofTripped), (override));
  MOCK_METHOD(void, refreshScreen, (), (override));
};

// Accepts every step and does nothing.
class QuietSteps : public RecordSteps {
 public:
  void detectVectorTrip(Real, Real) override {}
  void detectRocofTrip(Real) override {}
  void refreshScreen() override {}
};

constexpr Real Untouched = -7.0f;  // no report can yield a negative value

class ProcessRecordTest : public ::testing::Test {
 protected:
  ProcessRecordTest() {
    values = {Untouched, Untouched, Untouched, Untouched, Untouched, Untouched};
  }

  void setFields(const Text& f1, const Text& f2, const Text& f3, const Text& f4, const Text& f5,
                 const Text& f6) {
    lineTable[1] = f1;
    lineTable[2] = f2;
    lineTable[3] = f3;
    lineTable[4] = f4;
    lineTable[5] = f5;
    lineTable[6] = f6;
  }

  int processCode(RecordSteps& steps) {
    try {
      processRecord(lineTable, values, steps);
    } catch (const RunTimeError& error) {
      return error.code;
    }
    return 0;
  }

  LineTable lineTable;
  MeasurementSet values;
};

TEST_F(ProcessRecordTest, DerivesTheFrequencyCappedAt99) {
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
  QuietSteps steps;
  for (const Case& c : cases) {
    setFields(c.periodCount, "0", "0", "0", "0", "0");
    processRecord(lineTable, values, steps);
    EXPECT_EQ(bitsOf(values.frequency), c.frequencyBits) << c.periodCount;
  }
}

TEST_F(ProcessRecordTest, DerivesTheLimitsAndRocofValues) {
  QuietSteps steps;
  setFields("9C40", "0064", "0000", "1", "14", "0");
  processRecord(lineTable, values, steps);
  EXPECT_EQ(bitsOf(values.vectorShiftLimit), 0x3F666666u);  // 0.8999999761581421
  EXPECT_EQ(bitsOf(values.rocofLimit), 0x3D4CCCCDu);        // 0.05000000074505806
  EXPECT_EQ(bitsOf(values.rocofPresent), 0x3F800000u);      // 20 steps: exactly 1
  EXPECT_EQ(bitsOf(values.rocofTripped), 0u);
  EXPECT_EQ(values.vectorShiftTripped, Untouched);  // kept by trip detection alone
}

TEST_F(ProcessRecordTest, RunsTheStepsInTheirFixedOrder) {
  StrictMock<MockRecordSteps> steps;
  setFields("9C40", "0064", "03E8", "1", "2", "14");
  {
    InSequence order;
    EXPECT_CALL(steps, detectVectorTrip(40000.0f, 1000.0f)).WillOnce(Invoke([this](Real, Real) {
      // Frequency and limit are stored; the R.O.C.O.F. values not yet.
      EXPECT_EQ(values.frequency, 50.0f);
      EXPECT_EQ(bitsOf(values.vectorShiftLimit), 0x3F666666u);
      EXPECT_EQ(values.rocofLimit, Untouched);
      EXPECT_EQ(values.rocofTripped, Untouched);
    }));
    EXPECT_CALL(steps, detectRocofTrip(1.0f)).WillOnce(Invoke([this](Real) {
      EXPECT_EQ(bitsOf(values.rocofLimit), 0x3D4CCCCDu);
      EXPECT_EQ(bitsOf(values.rocofPresent), 0x3DCCCCCDu);  // 0.1
      EXPECT_EQ(values.rocofTripped, 1.0f);
    }));
    EXPECT_CALL(steps, refreshScreen());
  }
  EXPECT_EQ(processCode(steps), 0);
}

TEST_F(ProcessRecordTest, EmptyOrZeroPeriodCountDropsTheReportUntouched) {
  StrictMock<MockRecordSteps> steps;  // no step may run
  for (const Text& periodCount : {Text(), Text("0000"), Text("\n"), Text("zz")}) {
    setFields(periodCount, "0064", "03E8", "1", "2", "14");
    EXPECT_EQ(processCode(steps), ErrorCode::DivisionByZero) << periodCount;
    EXPECT_EQ(values.frequency, Untouched);
    EXPECT_EQ(values.vectorShiftLimit, Untouched);
    EXPECT_EQ(values.rocofLimit, Untouched);
    EXPECT_EQ(values.rocofPresent, Untouched);
    EXPECT_EQ(values.rocofTripped, Untouched);
  }
}

TEST_F(ProcessRecordTest, OverflowingVectorShiftLimitKeepsTheFrequency) {
  StrictMock<MockRecordSteps> steps;
  // 360 * 2^120 / 1 lies beyond the single range.
  setFields("1", "1" + Text(30, '0'), "0", "1", "2", "3");
  EXPECT_EQ(processCode(steps), ErrorCode::Overflow);
  EXPECT_EQ(values.frequency, 99.0f);
  EXPECT_EQ(values.vectorShiftLimit, Untouched);
  EXPECT_EQ(values.rocofLimit, Untouched);
}

TEST_F(ProcessRecordTest, LateFailureKeepsWhatEarlierStepsStored) {
  StrictMock<MockRecordSteps> steps;
  // Field 6 of forty significant positions overflows in its conversion.
  setFields("9C40", "0064", "03E8", "1", "2", "1" + Text(39, '0'));
  EXPECT_CALL(steps, detectVectorTrip(40000.0f, 1000.0f));
  EXPECT_EQ(processCode(steps), ErrorCode::Overflow);
  EXPECT_EQ(values.frequency, 50.0f);
  EXPECT_EQ(bitsOf(values.vectorShiftLimit), 0x3F666666u);
  EXPECT_EQ(bitsOf(values.rocofLimit), 0x3D4CCCCDu);
  EXPECT_EQ(bitsOf(values.rocofPresent), 0x3DCCCCCDu);
  EXPECT_EQ(values.rocofTripped, Untouched);
}

TEST_F(ProcessRecordTest, FailureInsideAStepPassesThroughAndStopsTheRest) {
  StrictMock<MockRecordSteps> steps;
  setFields("9C40", "0064", "03E8", "1", "2", "14");
  EXPECT_CALL(steps, detectVectorTrip(_, _)).WillOnce(Invoke([](Real, Real) {
    raiseError(ErrorCode::Overflow);
  }));
  EXPECT_EQ(processCode(steps), ErrorCode::Overflow);
  EXPECT_EQ(values.frequency, 50.0f);
  EXPECT_EQ(values.rocofLimit, Untouched);
}

}  // namespace
}  // namespace rocof
