/*
 * Feeds run events through an EventStage into a MetricsOutput and reads the result back from the
 * shared MetricsSnapshot. Output and stage hold the same hand-set clock, so a test moves
 * clock.unixMs first and then sends the event that should carry that time. The output has to be
 * added to the stage before any event it is meant to count.
 */
#include "control/metrics_output.h"

#include <gtest/gtest.h>

#include "common/run_time_error.h"
#include "control/event_stage.h"
#include "support/fixed_clock.h"

namespace rocof {
namespace {

using testing::FixedClock;

// No event is sent here, so the start time and the clock state can only come from building the
// output and adding it.
TEST(MetricsOutput, TheStartAndTheClockAreThereBeforeTheRunBegins) {
  MetricsSnapshot snapshot;
  FixedClock clock;
  clock.inStep = false;
  MetricsOutput output(snapshot, clock);
  EventStage recorder(clock, "rocof-viewer 9.9", {});
  recorder.add(output);
  const MetricsState state = snapshot.read();
  EXPECT_EQ(state.startUnixMs, clock.unixMs);
  EXPECT_FALSE(state.clockSynchronized);
  EXPECT_FALSE(state.portUp);
  EXPECT_EQ(state.reports, 0u);
}

TEST(MetricsOutput, EachEventOfTheRunIsCountedAndStamped) {
  MetricsSnapshot snapshot;
  FixedClock clock;
  MetricsOutput output(snapshot, clock);
  EventStage recorder(clock, "rocof-viewer 9.9", {});
  recorder.add(output);
  const std::int64_t start = clock.unixMs;

  recorder.started("/dev/ttyS0");
  // The start event names the port but does not mark it up; that takes portOpened.
  EXPECT_FALSE(snapshot.read().portUp);
  recorder.portOpened("/dev/ttyS0");
  EXPECT_TRUE(snapshot.read().portUp);

  clock.unixMs = start + 1500;
  recorder.sampled({49.987f, 8.0f, 0.0f, 0.5f, -0.0625f, 0.0f});
  clock.unixMs = start + 2000;
  recorder.tripped({TripKind::VectorShift, 10.1f, 49.99f, "Vector Trip of 10.10"});
  clock.unixMs = start + 2070;
  recorder.sampled({50.012f, 8.0f, 10.1f, 0.5f, 0.25f, 0.0f});
  clock.unixMs = start + 3000;
  recorder.tripped({TripKind::Rocof, 0.85f, 49.8f, "R.O.C.O.F. Trip of 0.85"});
  clock.unixMs = start + 4000;
  recorder.tripped({TripKind::Rocof, 0.9f, 49.7f, "R.O.C.O.F. Trip of 0.90"});
  recorder.lineRestarted(ErrorCode::DeviceIoError);
  recorder.lineRestarted(ErrorCode::QueueOverflow);
  recorder.lineRestarted(ErrorCode::QueueOverflow);

  MetricsState state = snapshot.read();
  EXPECT_EQ(state.reports, 2u);
  // The report stamp stays at the second sample although trips followed at 3000 and 4000 ms: a
  // trip does not move it.
  EXPECT_EQ(state.lastReportUnixMs, start + 2070);
  EXPECT_EQ(state.values, (MeasurementSet{50.012f, 8.0f, 10.1f, 0.5f, 0.25f, 0.0f}));
  // Index 0 is the vector shift with one trip, index 1 R.O.C.O.F. with two, whose stamp is the
  // later one, 4000.
  EXPECT_EQ(state.trips, (std::array<std::uint64_t, 2>{1, 2}));
  EXPECT_EQ(state.lastTripUnixMs, (std::array<std::int64_t, 2>{start + 2000, start + 4000}));
  // One device I/O error, then two queue overflows.
  EXPECT_EQ(state.lineTrouble, (std::array<std::uint64_t, 2>{1, 2}));
  EXPECT_EQ(state.startUnixMs, start);

  recorder.portLost("/dev/ttyS0");
  state = snapshot.read();
  EXPECT_FALSE(state.portUp);
  EXPECT_EQ(state.portLosses, 1u);
  recorder.portBack("/dev/ttyS0");
  EXPECT_TRUE(snapshot.read().portUp);
  recorder.portLost("/dev/ttyS0");
  recorder.portBack("/dev/ttyS0");
  // Coming back raises portUp again but leaves the loss count, so the second loss makes 2.
  EXPECT_EQ(snapshot.read().portLosses, 2u);
  recorder.ended("ended by Ctrl+C", false);
  state = snapshot.read();
  EXPECT_FALSE(state.portUp);
  EXPECT_EQ(state.reports, 2u);
}

TEST(MetricsOutput, TheClocksStateIsReadAgainAtMostOnceASecond) {
  MetricsSnapshot snapshot;
  FixedClock clock;
  MetricsOutput output(snapshot, clock);
  EventStage recorder(clock, "rocof-viewer 9.9", {});
  recorder.add(output);
  const std::int64_t start = clock.unixMs;
  // Changed only after the output was built, so the first steps still show the state read then.
  clock.inStep = false;
  struct Step {
    std::int64_t afterMs;
    bool synchronized;
  };
  // The first change shows at the first report a second after the start.
  for (const Step& step :
       {Step{0, true}, Step{999, true}, Step{1000, false}, Step{1500, false}, Step{1999, false}}) {
    clock.unixMs = start + step.afterMs;
    recorder.sampled({});
    EXPECT_EQ(snapshot.read().clockSynchronized, step.synchronized) << step.afterMs;
  }
  clock.inStep = true;
  clock.unixMs = start + 2000;
  recorder.sampled({});
  EXPECT_TRUE(snapshot.read().clockSynchronized);
  // A clock set back is read again at once.
  clock.inStep = false;
  // The last reading was at start + 2000. Waiting for a full second after it would hold the old
  // state for 63 seconds of clock time.
  clock.unixMs = start - 60000;
  recorder.sampled({});
  EXPECT_FALSE(snapshot.read().clockSynchronized);
}

}  // namespace
}  // namespace rocof
