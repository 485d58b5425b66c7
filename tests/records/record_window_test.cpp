// The window of records: the ring before a trip, the record a trip opens,
// and the trips that extend it or open the next.

#include "records/record_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace rocof {
namespace {

constexpr std::int64_t Start = 1798269100000;
constexpr std::int64_t Pace = 64;  // about 15.5 reports a second

// A window fed a report every 64 ms, which keeps what it closes.
struct Feed {
  explicit Feed(RecordWindowSettings settings) : window(settings) {}
  RecordWindow window;
  std::int64_t now = Start;
  std::vector<DisturbanceRecord> closed;

  void reports(std::int64_t count, Real frequency = 50) {
    for (std::int64_t i = 0; i < count; ++i) {
      now += Pace;
      if (auto record = window.sample(now, {frequency, 8, 0, 0.5f, 0, 0})) {
        closed.push_back(std::move(*record));
      }
    }
  }
  Text trip(RecordTrigger kind, std::int64_t after = 10) {
    RecordWindow::Tripped result = window.trip(now + after, kind, ClockState{});
    if (result.closed) closed.push_back(std::move(*result.closed));
    return result.name;
  }
};

std::vector<std::size_t> triggerSamples(const DisturbanceRecord& record, bool vector) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < record.samples.size(); ++i) {
    if (vector ? record.samples[i].vectorTrigger : record.samples[i].rocofTrigger) at.push_back(i);
  }
  return at;
}

TEST(RecordWindow, ARecordHoldsPreSecondsBeforeItsTripAndPostSecondsAfter) {
  Feed feed({2, 3});
  feed.reports(100);  // 6.4 s
  const Text name = feed.trip(RecordTrigger::VectorShift);
  EXPECT_EQ(name, recordName(feed.now + 10, RecordTrigger::VectorShift));
  feed.reports(46);  // 2.944 s: the window is not over
  EXPECT_TRUE(feed.closed.empty());
  feed.reports(2);
  ASSERT_EQ(feed.closed.size(), 1u);
  const DisturbanceRecord& record = feed.closed[0];
  EXPECT_EQ(record.name, name);
  const std::int64_t trigger = record.triggerUnixMs;
  EXPECT_GE(record.samples.front().unixMs, trigger - 2000);
  EXPECT_LT(record.samples.front().unixMs - Pace, trigger - 2000);
  EXPECT_LE(record.samples.back().unixMs, trigger + 3000);
  EXPECT_GT(record.samples.back().unixMs + Pace, trigger + 3000);
  EXPECT_THAT(triggerSamples(record, true), ::testing::ElementsAre(32u));
  EXPECT_EQ(record.samples[32].unixMs, trigger + Pace - 10);  // the next report after the trip
  EXPECT_TRUE(triggerSamples(record, false).empty());
  EXPECT_FALSE(feed.window.recordOpen());
}

TEST(RecordWindow, ATripInsideThePostWindowExtendsTheSameRecord) {
  Feed feed({1, 2});
  feed.reports(20);
  const Text first = feed.trip(RecordTrigger::VectorShift);
  feed.reports(20);  // 1.28 s later, inside the 2 s after the first
  EXPECT_EQ(feed.trip(RecordTrigger::Rocof), first);
  feed.reports(20);  // past the first trip's 2 s
  EXPECT_TRUE(feed.closed.empty()) << "the second trip's 2 s are not over";
  feed.reports(20);
  ASSERT_EQ(feed.closed.size(), 1u);
  const DisturbanceRecord& record = feed.closed[0];
  EXPECT_EQ(record.trigger, RecordTrigger::VectorShift);
  EXPECT_EQ(triggerSamples(record, true).size(), 1u);
  EXPECT_EQ(triggerSamples(record, false).size(), 1u);
  EXPECT_LE(record.samples.back().unixMs, record.triggerUnixMs + 1280 + 2000);
  EXPECT_GT(record.samples.back().unixMs, record.triggerUnixMs + 1280 + 2000 - Pace);
}

TEST(RecordWindow, TripsThatKeepComingStopExtendingSixtySecondsAfterTheFirst) {
  Feed feed({1, 10});
  feed.reports(5);
  const Text first = feed.trip(RecordTrigger::VectorShift);
  const std::int64_t firstMs = feed.now + 10;
  std::vector<Text> names;
  for (int i = 0; i < 12; ++i) {  // a trip every 6.4 s for 76.8 s
    feed.reports(100);
    names.push_back(feed.trip(i % 2 == 0 ? RecordTrigger::Rocof : RecordTrigger::VectorShift));
  }
  feed.reports(200);
  ASSERT_GE(feed.closed.size(), 2u);
  const DisturbanceRecord& record = feed.closed[0];
  EXPECT_EQ(record.name, first);
  EXPECT_LE(record.samples.back().unixMs, firstMs + LongestAfterTriggerMs);
  EXPECT_GT(record.samples.back().unixMs, firstMs + LongestAfterTriggerMs - Pace);
  // The trips up to 60 s went into it, the later ones into the next record.
  EXPECT_EQ(names[8], first);  // at 57.6 s
  EXPECT_NE(names[9], first);  // at 64 s
  EXPECT_EQ(feed.closed[1].name, names[9]);
  EXPECT_EQ(triggerSamples(record, true).size() + triggerSamples(record, false).size(), 10u);
  // The next record has its own reports from before its trip.
  EXPECT_LT(feed.closed[1].samples.front().unixMs, feed.closed[1].triggerUnixMs - 900);
}

TEST(RecordWindow, ATripAtTheEndOfTheWindowKeepsItsOwnReport) {
  Feed feed({1, 1});
  feed.reports(5);
  feed.trip(RecordTrigger::VectorShift, 0);
  feed.reports(15);                     // 960 ms
  feed.trip(RecordTrigger::Rocof, 30);  // inside the first trip's second
  feed.now += 2000;  // its report comes after the second trip's second: a stalled line
  feed.reports(1);
  feed.reports(1);
  ASSERT_EQ(feed.closed.size(), 1u);
  EXPECT_EQ(triggerSamples(feed.closed[0], false).size(), 1u);
}

TEST(RecordWindow, TheRingIsBoundedByTimeAndByCount) {
  Feed feed({2, 1});
  feed.reports(1000);
  EXPECT_LE(feed.window.ringSize(), 2000 / Pace + 1);
  EXPECT_GE(feed.window.ringSize(), 2000 / Pace);
  // A clock that stands still keeps at most the ring's capacity.
  for (int i = 0; i < 5000; ++i) feed.window.sample(feed.now, {50, 0, 0, 0, 0, 0});
  EXPECT_EQ(feed.window.ringSize(), feed.window.ringCapacity());
  EXPECT_EQ(feed.window.ringCapacity(), 2 * MostReportsPerSecond + 1);
  // ... and so does a record: it closes at its room.
  feed.trip(RecordTrigger::VectorShift, 0);
  std::size_t closedAt = 0;
  for (std::size_t i = 1; i < 100000 && feed.closed.empty(); ++i) {
    if (auto record = feed.window.sample(feed.now - static_cast<std::int64_t>(i), {})) {
      feed.closed.push_back(std::move(*record));
      closedAt = i;
    }
  }
  ASSERT_EQ(feed.closed.size(), 1u) << "a clock stepping back holds the record open for ever";
  EXPECT_LE(feed.closed[0].samples.size(), feed.window.ringCapacity() + 60 * MostReportsPerSecond);
  EXPECT_GT(closedAt, 0u);
}

TEST(RecordWindow, TheEndOfTheRunClosesTheOpenRecordWithWhatItHas) {
  Feed feed({10, 10});
  EXPECT_FALSE(feed.window.finish().has_value());
  feed.reports(3);
  feed.trip(RecordTrigger::Rocof);
  std::optional<DisturbanceRecord> last = feed.window.finish();
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->samples.size(), 3u);  // the trip's report never came
  EXPECT_TRUE(triggerSamples(*last, false).empty());
  EXPECT_FALSE(feed.window.finish().has_value());
  feed.reports(3);  // no trigger is left pending for a later record
  feed.trip(RecordTrigger::VectorShift);
  feed.reports(1);
  last = feed.window.finish();
  ASSERT_TRUE(last.has_value());
  EXPECT_THAT(triggerSamples(*last, true), ::testing::ElementsAre(6u));
  EXPECT_TRUE(triggerSamples(*last, false).empty());
}

}  // namespace
}  // namespace rocof
