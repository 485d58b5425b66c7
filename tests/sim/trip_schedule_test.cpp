/*
 * Checks the trip schedule by itself, then the simulator's reports against it. For each set of
 * options the report tests plan the trips of the first minute, record the stream until shortly
 * after the last one, and cut the reports into runs in which a trip field is not zero. Run k is
 * then compared with scheduled event k of the same kind, so both lists must agree in length before
 * any timing or value is looked at.
 */
#include "sim/trip_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sim/report_model.h"
#include "sim/stream_recording.h"

namespace rocof::sim {
namespace {

using testing::fieldValue;
using testing::recordSeconds;

// From the second trip on, event i starts at 6 + (i - 1) * interval: with 10 s, event 4 starts at
// 6 + 30 = 36, and with 6 s at 6 + 18 = 24.
TEST(TripSchedule, FirstTripsEarlyThenOneEveryIntervalInTurn) {
  const TripSchedule schedule(10.0);
  const TripEvent expected[] = {{TripKind::VectorShift, 2.0},
                                {TripKind::Rocof, 6.0},
                                {TripKind::VectorShift, 16.0},
                                {TripKind::Rocof, 26.0},
                                {TripKind::VectorShift, 36.0}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(schedule.event(i).kind, expected[i].kind) << i;
    EXPECT_DOUBLE_EQ(schedule.event(i).start, expected[i].start) << i;
  }
  EXPECT_DOUBLE_EQ(TripSchedule(6.0).event(4).start, 24.0);
  EXPECT_TRUE(TripSchedule(0.0).empty());
  EXPECT_FALSE(schedule.empty());
}

// Runs of consecutive reports for which `tripping` holds.
struct TripRun {
  // Both indices are inclusive, so a single tripping report gives first == last.
  std::size_t first;
  std::size_t last;
};

template <typename Predicate>
std::vector<TripRun> runsOf(const std::vector<StreamReport>& reports, Predicate tripping) {
  std::vector<TripRun> runs;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    if (!tripping(reports[i])) continue;
    // A report extends the last run only when it directly follows it: hits at 3, 4 and 7 give the
    // runs {3, 4} and {7, 7}.
    if (!runs.empty() && runs.back().last + 1 == i) {
      runs.back().last = i;
    } else {
      runs.push_back({i, i});
    }
  }
  return runs;
}

// The trips of one kind that start in the first minute, and a recording
// that ends before the next trip.
struct TripsOfKind {
  std::vector<TripEvent> events;
  testing::Recording recording;
};

TripsOfKind recordTrips(const SimOptions& options, TripKind kind) {
  // The plan covers both kinds, so the recording ends after the last trip of either kind.
  // planTrips reads its last event, so at least one trip must start within the minute.
  const auto plan = testing::planTrips(options.tripEvery, 60.0);
  TripsOfKind trips;
  for (const TripEvent& event : plan.events) {
    if (event.kind == kind) trips.events.push_back(event);
  }
  trips.recording = recordSeconds(options, plan.recordSeconds);
  return trips;
}

struct TripCase {
  double frequency;
  double vectorLimit;
  double rocofLimit;
  double every;
};

const TripCase TripCases[] = {
    {50.0, 8.0, 0.5, 10.0}, {60.0, 12.0, 1.0, 6.0}, {50.0, 0.0, 0.05, 7.5}, {20.0, 30.0, 4.0, 8.0}};

TEST(TripReports, VectorShiftTripsShowInField3ForOneAndAHalfSecondsFromTheirStart) {
  for (const TripCase& c : TripCases) {
    SCOPED_TRACE(::testing::Message() << c.frequency << " Hz, every " << c.every);
    SimOptions options;
    options.frequency = c.frequency;
    options.vectorShiftLimit = c.vectorLimit;
    options.rocofLimit = c.rocofLimit;
    options.tripEvery = c.every;
    const auto [events, recording] = recordTrips(options, TripKind::VectorShift);
    const auto& reports = recording.reports;
    const auto runs =
        runsOf(reports, [](const StreamReport& r) { return fieldValue(r.fields[2]) != 0; });
    ASSERT_EQ(runs.size(), events.size());
    for (std::size_t k = 0; k < runs.size(); ++k) {
      const TripRun& run = runs[k];
      const double start = events[k].start;
      EXPECT_GE(reports[run.first].time, start);
      // The first trip starts at 2 s, so a report without a trip is expected before every run.
      EXPECT_LT(reports[run.first - 1].time, start);
      EXPECT_LT(reports[run.last].time, start + ReportModel::VectorShiftTripShowing);
      ASSERT_LT(run.last + 1, reports.size());
      EXPECT_GE(reports[run.last + 1].time, start + ReportModel::VectorShiftTripShowing);
      double firstShift = 0.0;
      for (std::size_t i = run.first; i <= run.last; ++i) {
        const double period = fieldValue(reports[i].fields[0]);
        const double count = fieldValue(reports[i].fields[2]);
        // The shift is the part of the period that the count lacks: 39000 against 40000 gives 360
        // * 1000 / 40000 = 9 degrees, the least expected for a limit of 8.
        const double shift = 360.0 * (period - count) / period;
        if (i == run.first) firstShift = shift;
        // One to five degrees beyond the limit, the same through the trip.
        EXPECT_GE(shift, c.vectorLimit + 1.0 - 0.01);
        EXPECT_LE(shift, c.vectorLimit + 5.0 + 0.01);
        // One count is worth 360 / period degrees, 0.009 at 50 Hz, which leaves room for the
        // rounding of the count as the period varies.
        EXPECT_NEAR(shift, firstShift, 360.0 / period);
        EXPECT_EQ(fieldValue(reports[i].fields[5]), 0.0) << "no R.O.C.O.F. trip meanwhile";
      }
    }
  }
}

TEST(TripReports, RocofTripsFallFasterThanTheLimitThenHoldTheTrippedValue) {
  for (const TripCase& c : TripCases) {
    SCOPED_TRACE(::testing::Message() << c.frequency << " Hz, every " << c.every);
    SimOptions options;
    options.frequency = c.frequency;
    options.rocofLimit = c.rocofLimit;
    options.tripEvery = c.every;
    const auto [events, recording] = recordTrips(options, TripKind::Rocof);
    const auto& reports = recording.reports;
    const auto runs =
        runsOf(reports, [](const StreamReport& r) { return fieldValue(r.fields[5]) != 0; });
    ASSERT_EQ(runs.size(), events.size());
    const double limitSteps = fieldValue(reports[0].fields[3]);
    for (std::size_t k = 0; k < runs.size(); ++k) {
      const TripRun& run = runs[k];
      const double start = events[k].start;
      const double tripped = reports[run.first].time;
      EXPECT_GT(tripped, start);
      // A report of 31 or 32 characters lasts about 0.033 s at 960 characters a second, so 0.04 s
      // allows for the wait until the next report starts.
      EXPECT_LE(tripped, start + ReportModel::RocofTripDelay + 0.04);
      // Held for three seconds, give or take the report before the end.
      const double held = reports[run.last].time - tripped;
      EXPECT_LT(held, ReportModel::RocofTripHolding);
      // The first tripped report can start almost a report late and the last almost a report
      // before the end, hence two reports of 32 characters, the length with a five-digit period.
      EXPECT_GT(held, ReportModel::RocofTripHolding - 2 * 32.0 / LineCharactersPerSecond);
      const double steps = fieldValue(reports[run.first].fields[5]);
      EXPECT_GT(steps, limitSteps);
      // A limit of 0.5 is 10 steps of 0.05, so 11 to 20 steps may trip; a limit of one step leaves
      // only 2.
      EXPECT_LE(steps, std::max(limitSteps + 1, 2 * limitSteps));
      double lowest = c.frequency;
      // The scan covers the whole recording, not just the run, because the fall begins at the
      // event's start, before any report shows the trip.
      for (std::size_t i = 0; i < reports.size(); ++i) {
        const double time = reports[i].time;
        const double frequency = TimeBaseHz / fieldValue(reports[i].fields[0]);
        if (i >= run.first && i <= run.last) {
          EXPECT_EQ(fieldValue(reports[i].fields[5]), steps);
          EXPECT_EQ(fieldValue(reports[i].fields[2]), 0.0) << "no vector-shift trip meanwhile";
        }
        if (time >= start && time < start + 5.0) lowest = std::min(lowest, frequency);
        // The intervals in TripCases are at least 6 s, so the next trip has not begun by 5.8 s.
        if (time >= start + 5.0 && time < start + 5.8) {
          EXPECT_NEAR(frequency, c.frequency, options.noise + 0.01) << "recovered at " << time;
        }
      }
      // The frequency fell, by at most a tenth of itself.
      EXPECT_LT(lowest, c.frequency - options.noise);
      EXPECT_GE(lowest, 0.9 * c.frequency - options.noise - 0.01);
    }
  }
}

TEST(TripReports, NoTripsWhenTheIntervalIsZero) {
  SimOptions options;
  options.tripEvery = 0.0;
  // Recorded directly instead of through recordTrips, which needs at least one planned trip. The
  // 40 s reach well past 2 s and 6 s, where the first trips would otherwise start.
  for (const StreamReport& report : recordSeconds(options, 40.0).reports) {
    EXPECT_EQ(fieldValue(report.fields[2]), 0.0);
    EXPECT_EQ(fieldValue(report.fields[5]), 0.0);
  }
}

}  // namespace
}  // namespace rocof::sim
