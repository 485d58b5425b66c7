#include "control/report_pipeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/break_request.h"
#include "common/run_time_error.h"
#include "support/fixed_clock.h"
#include "support/memory_terminal.h"

namespace rocof {
namespace {

using testing::FixedClock;
using testing::MemoryTerminal;

// A window of 62 characters that begins with the report of these six fields.
Text windowOf(const std::vector<Text>& fields) {
  Text window = "\r\r";
  for (const Text& field : fields) window += field + "\r";
  window.resize(ReceiveWindowLength, 'z');
  return window;
}

// What the pipeline held, and the terminal showed on row 7, at each call.
class WatchingRecorder final : public Recorder {
 public:
  struct Seen {
    std::string call;
    MeasurementSet values;
    std::string row7;
  };

  void tripped(const TripRecord& trip) override {
    note(trip.kind == TripKind::VectorShift ? "vector trip" : "rocof trip");
  }
  void beforeReport() override { note("before report"); }
  void sampled(const MeasurementSet&) override { note("sampled"); }
  void reportRejected(int code) override { note("rejected " + std::to_string(code)); }

  const ReportPipeline* pipeline = nullptr;
  const MemoryTerminal* terminal = nullptr;
  std::vector<Seen> seen;

 private:
  void note(const std::string& call) {
    seen.push_back({call, pipeline->state().measurements, terminal->shown.rowText(7)});
  }
};

class ReportPipelineTest : public ::testing::Test {
 protected:
  ReportPipelineTest() {
    recorder.pipeline = &pipeline;
    recorder.terminal = &terminal;
    pipeline.startRun();
  }

  // One poll cycle's share: a fresh framer, then the window.
  bool take(const Text& window) {
    pipeline.resetFramer();
    return pipeline.takeWindow(window);
  }
  const MeasurementSet& values() const { return pipeline.state().measurements; }

  MemoryTerminal terminal;
  BreakRequest breakRequest;
  TextConsole console{terminal, breakRequest};
  FixedClock clock;
  WatchingRecorder recorder;
  ReportPipeline pipeline{console, clock, recorder};
};

// 50 Hz, a vector-shift trip count of 40400 (a shift of -3.6 degrees).
const std::vector<Text> FirstShift = {"9C40", "0064", "9DD0", "0001", "0001", "0000"};
// The same shift again, which starts a vector-shift trip, another limit of
// each kind, and a R.O.C.O.F. trip of 20 steps (1 Hz/second).
const std::vector<Text> BothTrips = {"9C40", "00C8", "9DD0", "0002", "0001", "0014"};

TEST_F(ReportPipelineTest, DecodesDetectsAndRefreshesInTheirFixedOrder) {
  ASSERT_TRUE(take(windowOf(FirstShift)));
  const std::string firstRow7 = terminal.shown.rowText(7);
  recorder.seen.clear();

  ASSERT_TRUE(take(windowOf(BothTrips)));
  ASSERT_EQ(recorder.seen.size(), 4u);
  const auto& before = recorder.seen[0];
  const auto& vector = recorder.seen[1];
  const auto& rocof = recorder.seen[2];
  const auto& sampled = recorder.seen[3];
  EXPECT_EQ(before.call, "before report");
  EXPECT_EQ(before.values.vectorShiftLimit, 0.9f);

  // The vector-shift trip: fields 1 to 3 of this report are stored, the
  // R.O.C.O.F. values are still the last report's.
  EXPECT_EQ(vector.call, "vector trip");
  EXPECT_EQ(vector.values.frequency, 50.0f);
  EXPECT_EQ(vector.values.vectorShiftLimit, 1.8f);
  EXPECT_NE(vector.values.vectorShiftTripped, 0);
  EXPECT_EQ(vector.values.rocofLimit, 0.05f);
  EXPECT_EQ(vector.values.rocofTripped, 0);

  // The R.O.C.O.F. trip: fields 4 to 6 are stored too.
  EXPECT_EQ(rocof.call, "rocof trip");
  EXPECT_EQ(rocof.values.rocofLimit, 0.1f);
  EXPECT_EQ(rocof.values.rocofTripped, 1.0f);

  // Only then the refresh: both trips were found before row 7 changed.
  EXPECT_EQ(vector.row7, firstRow7);
  EXPECT_EQ(rocof.row7, firstRow7);
  EXPECT_EQ(sampled.call, "sampled");
  EXPECT_NE(sampled.row7, firstRow7);
  EXPECT_EQ(sampled.row7, terminal.shown.rowText(7));
  EXPECT_TRUE(pipeline.framer().reportDone());
  EXPECT_EQ(pipeline.state().tripLog.newestSlot, 2);
}

TEST_F(ReportPipelineTest, AFailingTripDetectionStopsTheRestAndKeepsWhatCameBefore) {
  ASSERT_TRUE(take(windowOf(FirstShift)));
  const std::string firstRow7 = terminal.shown.rowText(7);
  recorder.seen.clear();
  // A trip count of 2^120 over a period count of 1: the shift overflows.
  try {
    take(windowOf({"1", "0064", "1" + Text(30, '0'), "0002", "0001", "0014"}));
    ADD_FAILURE() << "the overflow was swallowed";
  } catch (const RunTimeError& failure) {
    EXPECT_EQ(failure.code, ErrorCode::Overflow);
  }
  EXPECT_EQ(values().frequency, 99.0f);             // stored before the detection
  EXPECT_EQ(values().rocofLimit, 0.05f);            // never reached
  EXPECT_EQ(terminal.shown.rowText(7), firstRow7);  // no refresh
  EXPECT_FALSE(pipeline.framer().reportDone());
  // The recorder hears of the report thrown away, and of no sample.
  ASSERT_EQ(recorder.seen.size(), 2u);
  EXPECT_EQ(recorder.seen[0].call, "before report");
  EXPECT_EQ(recorder.seen[1].call, "rejected 6");
  EXPECT_EQ(recorder.seen[1].row7, firstRow7);
}

TEST_F(ReportPipelineTest, TellsTheCodeOfEachReportThrownAwayAndLeavesTheScreen) {
  struct Case {
    const char* what;
    std::vector<Text> fields;
    int code;
  };
  const std::vector<Case> cases = {
      {"a zero period",
       {"0000", "0379", "0000", "000A", "0000", "0014"},
       ErrorCode::DivisionByZero},
      {"a shift beyond the largest single",
       {"1", "0064", "1" + Text(30, '0'), "0002", "0001", "0014"},
       ErrorCode::Overflow},
      {"a R.O.C.O.F. limit beyond the largest single",
       {"9C40", "0064", "9DD0", "1" + Text(32, '0'), "0001", "0014"},
       ErrorCode::Overflow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(take(windowOf(FirstShift)));
    const std::string row7 = terminal.shown.rowText(7);
    recorder.seen.clear();
    EXPECT_THROW(take(windowOf(c.fields)), RunTimeError);
    ASSERT_FALSE(recorder.seen.empty());
    EXPECT_EQ(recorder.seen.back().call, "rejected " + std::to_string(c.code));
    EXPECT_EQ(terminal.shown.rowText(7), row7);
  }
}

TEST_F(ReportPipelineTest, AWindowWithoutACompleteReportGoesNoFurtherThanTheFramer) {
  EXPECT_FALSE(
      take(windowOf({"9C40", "0064", "0000", "0002", "0001"}).substr(0, 30) + Text(32, 'z')));
  EXPECT_TRUE(recorder.seen.empty());
  EXPECT_EQ(values().frequency, 0);
  EXPECT_EQ(pipeline.state().lineTable[1], "9C40");
  EXPECT_EQ(terminal.shows, 0);
}

TEST_F(ReportPipelineTest, ABreakRequestIsTakenAtTheRefreshAfterTheTripsAreLogged) {
  breakRequest.press();
  EXPECT_THROW(take(windowOf(BothTrips)), BreakTaken);
  // The R.O.C.O.F. trip is in the log and was told; the screen was not drawn.
  EXPECT_EQ(pipeline.state().tripLog.newestSlot, 1);
  ASSERT_EQ(recorder.seen.size(), 2u);
  EXPECT_EQ(recorder.seen[1].call, "rocof trip");
  EXPECT_EQ(terminal.shows, 0);
}

}  // namespace
}  // namespace rocof
