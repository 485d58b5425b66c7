#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "common/run_time_error.h"
#include "support/bit_patterns.h"
#include "support/program_fixture.h"

namespace rocof {
namespace {

using testing::ProgramTest;

std::uint32_t bits(Real value) {
  return std::bit_cast<std::uint32_t>(value);
}

constexpr std::uint32_t Fifty = 0x42480000;             // 50
constexpr std::uint32_t NearestPointNine = 0x3F666666;  // 0.8999999761581421
constexpr std::uint32_t NearestPointOne = 0x3DCCCCCD;   // 0.1000000014901161
constexpr std::uint32_t NearestPointZeroFive = 0x3D4CCCCD;

// A 50 Hz report: limit 100 counts, no vector trip, R.O.C.O.F. limit 2 steps,
// present 1 step, not tripped. 31 characters with its empty line.
const std::string Report = "\r9C40\r0064\r0000\r0002\r0001\r0000\r";

std::string window(const std::string& text) {
  std::string padded = text;
  padded.resize(62, 'z');
  return padded;
}

class PollCycleTest : public ProgramTest {
 protected:
  // Runs the script and then checks what the cycles left.
  void deliver(const std::string& characters) { device.thenDeliver(characters); }
  void thenCheck(std::function<void()> check) {
    device.then([check = std::move(check)](ReceiveQueue&) { check(); });
  }
  const MeasurementSet& values() const { return program.pipeline().state().measurements; }
};

TEST_F(PollCycleTest, AnAlignedReportFillsTheMeasurementSet) {
  deliver(window("\r" + Report));
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(bits(values().frequency), Fifty);
  EXPECT_EQ(bits(values().vectorShiftLimit), NearestPointNine);
  EXPECT_EQ(bits(values().vectorShiftTripped), 0u);
  EXPECT_EQ(bits(values().rocofLimit), NearestPointOne);
  EXPECT_EQ(bits(values().rocofPresent), NearestPointZeroFive);
  EXPECT_EQ(bits(values().rocofTripped), 0u);
}

TEST_F(PollCycleTest, AWindowThatBeginsInsideAReportStillFindsTheNextWholeOne) {
  // From the middle of field 1 of one report into the next: 60 characters, then 2 more.
  deliver(window("C40\r0064\r0000\r0002\r0001\r0000\r" + Report.substr(0, 30) + "\r"));
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(bits(values().frequency), Fifty);
  EXPECT_EQ(program.pipeline().state().lineTable[1], "9C40");
}

TEST_F(PollCycleTest, AReportCompletingAtTheSixtySecondCharacterIsProcessed) {
  const std::string head(31, 'x');  // no carriage return: nothing synchronises
  std::string text = head + Report;
  ASSERT_EQ(text.size(), 62u);
  deliver(text);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(bits(values().frequency), Fifty);
}

TEST_F(PollCycleTest, AWindowWithoutAReportChangesNothingAndTheCycleStartsAgain) {
  deliver(window("\r9C40\r0064\r0000\r0002\r0001"));  // five lines only
  thenCheck([this] {
    EXPECT_EQ(values().frequency, 0);
    EXPECT_FALSE(program.pipeline().framer().reportDone());
    EXPECT_EQ(terminal.shown.rowText(7), std::string(80, ' '));
  });
  deliver(window("\r" + Report));
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(bits(values().frequency), Fifty);
}

TEST_F(PollCycleTest, CarriageReturnLineFeedEndsNeverMakeAnEmptyLine) {
  // The line feed starts each line (and counts as a leading 0), so the six
  // lines after the synchronising CR are taken as a report whatever they are.
  deliver(window("\r\n\r\n9C40\r\n0064\r\n0000\r\n0002\r\n0001\r\n0000\r\n"));
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(program.pipeline().state().lineTable[1], "\n");  // the empty line became a field
  EXPECT_EQ(program.pipeline().state().lineTable[2], "\n9C40");
  // Field 1 counts as 0: the report failed with a division by zero.
  EXPECT_EQ(values().frequency, 0);
}

TEST_F(PollCycleTest, ADoubledEmptyLineStoresAnEmptyFieldAndTheReportIsDropped) {
  deliver(window("\r\r\r9C40\r0064\r0000\r0002\r0001\r0000\r"));
  thenCheck([this] {
    EXPECT_EQ(program.pipeline().state().lineTable[1], "");
    EXPECT_EQ(program.pipeline().state().lineTable[2], "9C40");
    EXPECT_EQ(values().frequency, 0);  // field 1 empty: 11 before anything changed
  });
  deliver(window("\r" + Report));
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(bits(values().frequency), Fifty);
}

TEST_F(PollCycleTest, AFailingReportKeepsWhatItsEarlierStepsStoredUntilAGoodOneFollows) {
  // Field 4 overflows: frequency and limit are already stored by then.
  const std::string huge(32, 'F');
  deliver(window("\r\r8235\r0064\r0000\r" + huge + "\r0001\r0000\r"));
  thenCheck([this] {
    EXPECT_EQ(bits(values().frequency), 0x4270009Du);  // 60.0005989074707
    EXPECT_NE(values().vectorShiftLimit, 0);
    EXPECT_EQ(values().rocofLimit, 0);
    EXPECT_FALSE(program.pipeline().framer().reportDone());
  });
  deliver(window("\r" + Report));
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(bits(values().frequency), Fifty);
  EXPECT_EQ(bits(values().rocofLimit), NearestPointOne);
}

TEST_F(PollCycleTest, HundredsOfFailingReportsInARowThenAGoodOneIsProcessedOnce) {
  for (int i = 0; i < 500; ++i) deliver(window("\r\r0000\r0064\r0000\r0002\r0001\r0000\r"));
  deliver(window("\r" + Report));
  thenCheck([this] { EXPECT_EQ(bits(values().frequency), Fifty); });
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(program.pipeline().state().tripLog.newestSlot, 0);
}

}  // namespace
}  // namespace rocof

namespace rocof {
namespace {

TEST_F(PollCycleTest, AFailureBetweenCyclesRestartsFromTheRestartPointAndKeepsTheTripLog) {
  // Two reports with a vector-shift trip count in a row: the second writes a message.
  deliver(window("\r\r9C40\r0064\r9DD0\r0002\r0001\r0000\r"));
  deliver(window("\r\r9C40\r0064\r9DD0\r0002\r0001\r0000\r"));
  int cycles = 0;
  program.setBetweenCycles([&] {
    if (++cycles == 2) raiseError(ErrorCode::Overflow);
  });
  thenCheck([this] {
    // The restart cleared the screen and wrote the header again.
    EXPECT_EQ(terminal.shown.rowText(1).substr(0, 7), "Velmora");
    EXPECT_EQ(terminal.shown.rowText(7), std::string(80, ' '));
    EXPECT_EQ(terminal.serviced.cursorRow, 6);
    EXPECT_EQ(program.armedHandler(), RecoveryHandler::PollRestart);
  });
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(cycles, 2);
  EXPECT_EQ(program.pipeline().state().tripLog.newestSlot, 1);
  EXPECT_NE(program.pipeline().state().measurements.vectorShiftTripped, 0);
  EXPECT_EQ(device.attachCount, 1);  // the open channel was kept
  EXPECT_EQ(device.detachCount, 1);  // and closed once, at the end
}

}  // namespace
}  // namespace rocof
