/*
 * Drives the vector-shift and R.O.C.O.F. trip detections report by report and checks the messages,
 * stored values and exact text they produce. TripFixture holds the detector history, the
 * measurements, the message log and a fixed clock, so the outcome of a report depends on the
 * reports before it in the same fixture. Its two report helpers run one detection and tell from
 * the log's newest slot whether a message was written. The later tests call addTripMessage and the
 * text makers directly, to pin down layout and clock reads without a detection in between.
 */
#include "trips/trip_detector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "support/run_time_error_matchers.h"
#include "trips/scripted_clock.h"

namespace rocof {
namespace {

using ::testing::ElementsAreArray;

// The shift is 360 * (1 - field3 / period), so with this period each 400 counts of field 3 are
// worth 3.6 degrees, and a field 3 equal to the period gives a shift of 0.
constexpr Real Period = 40000;

// The program-wide state the detections work on, with a clock that always
// reads the same moment.
struct TripFixture {
  // Runs the vector-shift detection for one report; true when it wrote a message.
  bool vectorReport(Real field3, Real period = Period) {
    // A new message moves newestSlot to a different slot, even on the wrap from 8 to 1, so
    // comparing the number before and after is enough to see one write.
    const int before = log.newestSlot;
    detectVectorTrip(detector, measurements, log, clock, period, field3);
    return log.newestSlot != before;
  }
  bool rocofReport(Real tripped) {
    const int before = log.newestSlot;
    detectRocofTrip(detector, log, clock, tripped);
    return log.newestSlot != before;
  }

  TripDetector detector;
  MeasurementSet measurements;
  TripLog log;
  ScriptedClock clock{{MidsummerAfternoon}};
};

// The ten trailing spaces are a fixed part of the text and not padding to a width: with "-10.80"
// the message is one character longer than with " 7.20". The value text brings its own sign or
// leading space.
Text vectorMessage(const Text& valueText) {
  return "Vector Trip of " + valueText + " Degrees at 14:03:27 on 06-21-1994          ";
}

Text rocofMessage(const Text& valueText) {
  return "R.O.C.O.F. Trip of " + valueText + " Hz/second at 14:03:27 on 06-21-1994";
}

using testing::raisedCode;

// With P = 40000: field 3 = 40400 gives -3.6 degrees, 40800 gives -7.2,
// 41200 gives -10.8, 39600 gives 3.6 and 39200 gives 7.2.
struct VectorSequence {
  const char* name;
  // Parallel to writesMessage and vectorShiftTripped: entry i of those is the result after report
  // i. A length that differs makes the comparison fail.
  std::vector<Real> field3;
  std::vector<bool> writesMessage;
  std::vector<Real> vectorShiftTripped;
  // Needs one entry for each true in writesMessage.
  std::vector<Text> valueTexts;  // of the messages, in order

  // GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
  // raw bytes of the struct.
  friend void PrintTo(const VectorSequence& sequence, std::ostream* out) { *out << sequence.name; }
};

class VectorTripSequence : public ::testing::TestWithParam<VectorSequence> {};

TEST_P(VectorTripSequence, WritesMessagesAtTheStartOfATrip) {
  const VectorSequence& sequence = GetParam();
  // One fixture serves the whole sequence, because the history left by each report decides what
  // the next one does.
  TripFixture fixture;
  std::vector<bool> written;
  std::vector<Real> tripped;
  for (const Real field3 : sequence.field3) {
    written.push_back(fixture.vectorReport(field3));
    tripped.push_back(fixture.measurements.vectorShiftTripped);
  }
  EXPECT_EQ(written, sequence.writesMessage);
  EXPECT_THAT(tripped, ElementsAreArray(sequence.vectorShiftTripped));
  std::vector<Text> expected;
  for (const Text& valueText : sequence.valueTexts) expected.push_back(vectorMessage(valueText));
  EXPECT_THAT(listTripMessages(fixture.log), ElementsAreArray(expected));
}

// A trip needs two reports in a row with a non-zero field 3, the first of them with a non-zero
// shift. In the first case 40400 arms, 40800 trips at -7.2, 41200 changes nothing and 0 clears. In
// the last case 40000 trips the armed detector with a shift of 0, which writes "-0.00" but leaves
// the history at zero, so 40800 arms again and 41200 trips at -10.8. The names become test names,
// so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Reports, VectorTripSequence,
    ::testing::Values(VectorSequence{"TwoTripsWithAClearBetween",
                                     {0, 40400, 40800, 41200, 0, 39600, 39200},
                                     {false, false, true, false, false, false, true},
                                     {0, 0, -7.2f, -7.2f, 0, 0, 7.2f},
                                     {"-7.20", " 7.20"}},
                      VectorSequence{
                          "FromStartUp", {40400, 40800}, {false, true}, {0, -7.2f}, {"-7.20"}},
                      VectorSequence{"SingleReportsNeverTrip",
                                     {0, 40400, 0, 40800, 0},
                                     {false, false, false, false, false},
                                     {0, 0, 0, 0, 0},
                                     {}},
                      VectorSequence{"ZeroShiftDoesNotArm",
                                     {0, 40000, 40400, 40800},
                                     {false, false, false, true},
                                     {0, 0, 0, -7.2f},
                                     {"-7.20"}},
                      VectorSequence{"ZeroShiftTripRearmsWithoutAClear",
                                     {0, 40400, 40000, 40800, 41200},
                                     {false, false, true, false, true},
                                     {0, 0, 0, 0, -10.8f},
                                     {"-0.00", "-10.80"}}),
    [](const auto& sequenceInfo) { return std::string(sequenceInfo.param.name); });

TEST(VectorTripDetection, KeepsTheHistoryOfTheLastTwoReports) {
  TripFixture fixture;
  fixture.vectorReport(40400);
  EXPECT_EQ(fixture.detector.currentShift, -3.6f);
  // A non-zero previousShift with a zero earlierShift is the armed state: the next report with a
  // non-zero field 3 trips.
  EXPECT_EQ(fixture.detector.previousShift, -3.6f);
  EXPECT_EQ(fixture.detector.earlierShift, 0);

  fixture.vectorReport(40800);  // writes the message
  EXPECT_EQ(fixture.detector.currentShift, -7.2f);
  EXPECT_EQ(fixture.detector.previousShift, -7.2f);
  // The trip also puts its own shift into earlierShift, which keeps a third non-zero report from
  // writing again.
  EXPECT_EQ(fixture.detector.earlierShift, -7.2f);

  // A single zero report clears all three values at once, so the next trip needs two fresh
  // reports.
  fixture.vectorReport(0);
  EXPECT_EQ(fixture.detector.currentShift, 0);
  EXPECT_EQ(fixture.detector.previousShift, 0);
  EXPECT_EQ(fixture.detector.earlierShift, 0);
}

TEST(VectorTripDetection, FailureLeavesEveryValueAsItWas) {
  struct Case {
    Real period;
    Real field3;
    int code;
  };
  // 360 * (1 - 2^120) is beyond the single range; P = 0 cannot divide.
  for (const Case& failing :
       {Case{1, 0x1p120f, ErrorCode::Overflow}, Case{0, 40400, ErrorCode::DivisionByZero}}) {
    TripFixture fixture;
    fixture.vectorReport(0);
    fixture.vectorReport(40400);  // armed: the next non-zero report would trip
    const TripDetector before = fixture.detector;
    // A value that neither the arming reports nor a trip here would store, so any write by the
    // failing call shows up.
    fixture.measurements.vectorShiftTripped = 1.5f;

    EXPECT_EQ(raisedCode([&] { fixture.vectorReport(failing.field3, failing.period); }),
              failing.code);
    EXPECT_EQ(fixture.detector.currentShift, before.currentShift);
    EXPECT_EQ(fixture.detector.previousShift, before.previousShift);
    EXPECT_EQ(fixture.detector.earlierShift, before.earlierShift);
    EXPECT_EQ(fixture.measurements.vectorShiftTripped, 1.5f);
    EXPECT_EQ(fixture.log.newestSlot, 0);

    // The abandoned report did not count: the next one still starts the trip.
    EXPECT_TRUE(fixture.vectorReport(40800));
  }
}

// Unlike the vector shift, one non-zero report is enough. The latch keeps the value that wrote the
// message: 0.2 after 0.1 neither writes nor replaces it, and only after a 0 does 0.2 count as a
// new trip.
TEST(RocofTripDetection, WritesWhenTheTrippedValueTurnsNonZero) {
  TripFixture fixture;
  const std::vector<Real> tripped{0, 0.1f, 0.1f, 0.2f, 0, 0.2f};
  std::vector<bool> written;
  std::vector<Real> latch;
  for (const Real value : tripped) {
    written.push_back(fixture.rocofReport(value));
    latch.push_back(fixture.detector.rocofLatch);
  }
  EXPECT_EQ(written, (std::vector<bool>{false, true, false, false, false, true}));
  EXPECT_EQ(latch, (std::vector<Real>{0, 0.1f, 0.1f, 0.1f, 0, 0.2f}));
  EXPECT_THAT(listTripMessages(fixture.log),
              ElementsAreArray({rocofMessage("0.10"), rocofMessage("0.20")}));
}

TEST(TripDetection, OneReportStartingBothTripsFillsTwoSlotsVectorShiftFirst) {
  // The starting points are an empty log, a ring with its newest message in the middle, and one
  // about to wrap.
  for (const int startSlot : {0, 3, 8}) {
    TripFixture fixture;
    if (startSlot > 0) {
      // All eight slots are filled before newestSlot is moved, so start slot 3 stands for a full
      // ring and not a partly filled one.
      for (int value = 1; value <= 8; ++value) {
        addTripMessage(fixture.log, fixture.clock, TripKind::Rocof, static_cast<Real>(value));
      }
      fixture.log.newestSlot = startSlot;
    }
    // This report only arms the detector; 39200 and the R.O.C.O.F. value after it play the part of
    // the one report that starts both trips.
    fixture.vectorReport(39600);
    fixture.vectorReport(39200);
    fixture.rocofReport(0.35f);

    // Start slots 0, 3 and 8 give the slot pairs 1 and 2, 4 and 5, and 1 and 2.
    const int first = startSlot == 8 ? 1 : startSlot + 1;
    EXPECT_EQ(fixture.log.newestSlot, first + 1);
    EXPECT_EQ(fixture.log.slots[static_cast<std::size_t>(first)], vectorMessage(" 7.20"));
    EXPECT_EQ(fixture.log.slots[static_cast<std::size_t>(first + 1)], rocofMessage("0.35"));
    const std::vector<Text> listed = listTripMessages(fixture.log);
    // Stops the test before size() - 2 can wrap around as an unsigned number.
    ASSERT_GE(listed.size(), 2u);
    EXPECT_EQ(listed[listed.size() - 2], vectorMessage(" 7.20"));
    EXPECT_EQ(listed.back(), rocofMessage("0.35"));
  }
}

// The texts are spelled out in full, so they also hold the vectorMessage and rocofMessage helpers
// to account.
TEST(TripMessage, HasTheExactTextOfItsKind) {
  TripFixture fixture;
  addTripMessage(fixture.log, fixture.clock, TripKind::VectorShift, 7.2f);
  addTripMessage(fixture.log, fixture.clock, TripKind::VectorShift, -7.2f);
  addTripMessage(fixture.log, fixture.clock, TripKind::Rocof, 0.35f);

  EXPECT_EQ(fixture.log.slots[1],
            "Vector Trip of  7.20 Degrees at 14:03:27 on 06-21-1994          ");
  EXPECT_EQ(fixture.log.slots[1].size(), 64u);
  EXPECT_EQ(fixture.log.slots[2],
            "Vector Trip of -7.20 Degrees at 14:03:27 on 06-21-1994          ");
  EXPECT_EQ(fixture.log.slots[3], "R.O.C.O.F. Trip of 0.35 Hz/second at 14:03:27 on 06-21-1994");
}

// The first reading supplies the time and the second the date, so the first message pairs 23:59:59
// with the 22nd. Taking both from one reading would give the 21st.
TEST(TripMessage, ReadsTheClockForTheTimeAndAgainForTheDate) {
  TripFixture fixture;
  // Midnight passes between the two reads of the first message.
  fixture.clock = ScriptedClock{{{1994, 6, 21, 23, 59, 59},
                                 {1994, 6, 22, 0, 0, 0},
                                 {1994, 6, 22, 0, 0, 1},
                                 {1994, 6, 23, 0, 0, 2}}};
  addTripMessage(fixture.log, fixture.clock, TripKind::VectorShift, 7.2f);
  EXPECT_EQ(fixture.clock.reads(), 2u);
  addTripMessage(fixture.log, fixture.clock, TripKind::Rocof, 0.1f);
  EXPECT_EQ(fixture.clock.reads(), 4u);

  EXPECT_EQ(fixture.log.slots[1],
            "Vector Trip of  7.20 Degrees at 23:59:59 on 06-22-1994          ");
  EXPECT_EQ(fixture.log.slots[2], "R.O.C.O.F. Trip of 0.10 Hz/second at 00:00:01 on 06-23-1994");
}

TEST(TimeAndDateText, HaveFixedLayouts) {
  struct Case {
    LocalTime time;
    const char* timeText;
    const char* dateText;
  };
  // The year is written as its last four digits with leading zeros, so 812 becomes 0812 and 12345
  // becomes 2345. A leap second of 60 passes through unchanged.
  for (const Case& stamp : {
           Case{MidsummerAfternoon, "14:03:27", "06-21-1994"},
           Case{{1980, 1, 1, 0, 0, 0}, "00:00:00", "01-01-1980"},
           Case{{2099, 12, 31, 23, 59, 59}, "23:59:59", "12-31-2099"},
           Case{{2000, 2, 29, 9, 5, 7}, "09:05:07", "02-29-2000"},
           // Years outside 1980 to 2099 keep four digits.
           Case{{1979, 12, 31, 23, 59, 60}, "23:59:60", "12-31-1979"},
           Case{{2100, 1, 1, 0, 0, 0}, "00:00:00", "01-01-2100"},
           Case{{812, 7, 4, 1, 2, 3}, "01:02:03", "07-04-0812"},
           Case{{12345, 7, 4, 1, 2, 3}, "01:02:03", "07-04-2345"},
       }) {
    EXPECT_EQ(makeTimeText(stamp.time), stamp.timeText);
    EXPECT_EQ(makeDateText(stamp.time), stamp.dateText);
  }
}

}  // namespace
}  // namespace rocof
