// The simulator's stream as the viewer samples it: one report every second or
// third, after discarding what waited, must still give exactly one trip
// message per scheduled trip.

#include <gtest/gtest.h>

#include <vector>

#include "sim/report_model.h"
#include "sim/stream_reading.h"
#include "sim/trip_schedule.h"

namespace rocof::sim {
namespace {

using testing::recordSeconds;
using testing::samplePollCycles;
using testing::TripMessage;
using testing::TripWatcher;

std::vector<TripMessage> messagesFor(const SimOptions& options, double seconds,
                                     const std::vector<double>& processingSeconds) {
  const auto recording = recordSeconds(options, seconds);
  TripWatcher watcher;
  for (const auto& report : samplePollCycles(recording.wire, processingSeconds)) {
    watcher.see(report);
  }
  return watcher.messages();
}

// Processing times per poll cycle: none (every second report), a quick
// refresh, a slow one (every third or fourth report), and a mixture.
const std::vector<double> ProcessingCases[] = {
    {0.0}, {0.004}, {0.035}, {0.070}, {0.012, 0.041, 0.0, 0.027, 0.055}};

TEST(ViewerSampling, EachScheduledTripGivesExactlyOneMessageOfItsKind) {
  const struct {
    double vectorLimit;
    double rocofLimit;
    double every;
    std::uint64_t randomStart;
  } cases[] = {{8.0, 0.5, 10.0, 1}, {8.0, 0.5, 6.0, 7}, {20.0, 1.5, 13.0, 12345}};
  for (const auto& c : cases) {
    SimOptions options;
    options.vectorShiftLimit = c.vectorLimit;
    options.rocofLimit = c.rocofLimit;
    options.tripEvery = c.every;
    options.randomStart = c.randomStart;
    const auto [events, seconds] = testing::planTrips(c.every, 75.0);
    for (const auto& processing : ProcessingCases) {
      SCOPED_TRACE(::testing::Message()
                   << "every " << c.every << ", processing " << processing.front());
      const auto messages = messagesFor(options, seconds, processing);
      ASSERT_EQ(messages.size(), events.size());
      for (std::size_t k = 0; k < events.size(); ++k) {
        const TripMessage& message = messages[k];
        const TripEvent& event = events[k];
        ASSERT_EQ(message.kind, event.kind) << k;
        EXPECT_GT(message.time, event.start);
        if (event.kind == TripKind::VectorShift) {
          EXPECT_LT(message.time, event.start + ReportModel::VectorShiftTripShowing);
          EXPECT_GE(message.value, c.vectorLimit + 1.0 - 0.01);
          EXPECT_LE(message.value, c.vectorLimit + 5.0 + 0.01);
        } else {
          EXPECT_LT(message.time, event.start + 1.0);
          EXPECT_GT(message.value, c.rocofLimit);
          EXPECT_LE(message.value, 2.0 * c.rocofLimit + 1e-9);
        }
      }
    }
  }
}

TEST(ViewerSampling, TheFirstTwoTripsComeWithinTheFirstSevenSeconds) {
  const auto messages = messagesFor(SimOptions{}, 7.5, {0.02});
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].kind, TripKind::VectorShift);
  EXPECT_LT(messages[0].time, 3.0);
  EXPECT_EQ(messages[1].kind, TripKind::Rocof);
  EXPECT_LT(messages[1].time, 7.0);
}

TEST(ViewerSampling, FixedFieldsGiveTheirOwnValuesAndTripsToTheViewer) {
  // Field 3 gives 360 * (40000 - 39200) / 40000 = 7.2 degrees, field 6 0.35.
  SimOptions options;
  options.fixedFields = FieldTexts{"9C40", "0379", "9920", "000A", "0007", "0007"};
  const auto recording = recordSeconds(options, 2.0);
  const auto sampled = samplePollCycles(recording.wire, {0.01});
  ASSERT_GE(sampled.size(), 2u);
  for (const auto& report : sampled) EXPECT_EQ(report.fields, *options.fixedFields);
  TripWatcher watcher;
  for (const auto& report : sampled) watcher.see(report);
  // A trip count that never returns to 0 and a tripped value that stays:
  // one message of each kind, the vector shift at the second report.
  ASSERT_EQ(watcher.messages().size(), 2u);
  EXPECT_EQ(watcher.messages()[0].kind, TripKind::Rocof);
  EXPECT_EQ(watcher.messages()[1].kind, TripKind::VectorShift);
  EXPECT_NEAR(watcher.messages()[1].value, 7.2, 1e-9);
  EXPECT_NEAR(watcher.messages()[0].value, 0.35, 1e-9);
}

}  // namespace
}  // namespace rocof::sim
