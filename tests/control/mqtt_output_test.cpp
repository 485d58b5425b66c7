/*
 * Plays a scripted run through an EventStage into an MqttOutput and checks what reaches the
 * PublishFeed. Without a journal the feed gets whole events; with one it gets just the sequence
 * numbers of the journal's rows. The measurement values are handed over in both cases.
 */
#include "control/mqtt_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/event_stage.h"
#include "control/journal_output.h"
#include "journal/journal.h"
#include "support/fixed_clock.h"
#include "support/memory_journal_files.h"
#include "support/recorded_run.h"

namespace rocof {
namespace {

using ::testing::ElementsAre;
using testing::FixedClock;
using testing::MemoryJournalFiles;
using testing::RecordedRun;
using testing::scriptTrips;

// What a publisher was handed.
struct MemoryFeed final : PublishFeed {
  // Separate lists let a test show which way the events went and that the other stayed empty.
  std::vector<MeasurementSet> reports;
  std::vector<OutboxEvent> events;
  std::vector<std::uint64_t> journalSeqs;
  void values(const MeasurementSet& v) override { reports.push_back(v); }
  void event(OutboxEvent e) override { events.push_back(std::move(e)); }
  void journalEvent(std::uint64_t seq) override { journalSeqs.push_back(seq); }
};

TEST(MqttOutput, WithoutAJournalHandsOverEachEventNumberedAndTheValues) {
  MemoryFeed feed;
  FixedClock clock;
  // Set before the run so that the events carry the unsynchronized state checked below.
  clock.inStep = false;
  MqttOutput output(feed);
  EventStage stage(clock, "rocof-viewer 9.9", {});
  stage.add(output);
  RecordedRun run(stage);
  scriptTrips(run.device);
  run.program.run();
  ASSERT_EQ(feed.events.size(), 4u);
  std::vector<std::string> kinds;
  for (const auto& e : feed.events) kinds.push_back(e.event);
  EXPECT_THAT(kinds, ElementsAre("start", "vector-trip", "rocof-trip", "end"));
  // Numbering starts at 1, so the vector trip at index 1 has seq 2.
  for (std::size_t i = 0; i < feed.events.size(); ++i) EXPECT_EQ(feed.events[i].seq, i + 1);
  const OutboxEvent& trip = feed.events[1];
  EXPECT_EQ(trip.message, "Vector Trip of  7.20 Degrees at 14:03:27 on 06-21-1994");
  // The value is the shortest text of the number, unlike the padded 7.20 in the message.
  EXPECT_EQ(trip.value, "7.2");
  EXPECT_EQ(trip.frequency, "50");
  // The same moment as in the message, 14:03:27 on 06-21-1994 taken as UTC, in milliseconds.
  EXPECT_EQ(trip.unixMs, 772207407000);
  EXPECT_FALSE(trip.clockSynchronized);
  // A start event measures nothing, so its value is empty.
  EXPECT_EQ(feed.events[0].value, "");
  EXPECT_EQ(feed.events[0].message, "rocof-viewer 9.9 listening on /dev/scripted1");
  EXPECT_TRUE(feed.journalSeqs.empty());
  ASSERT_EQ(feed.reports.size(), 4u);
  EXPECT_EQ(feed.reports[2].vectorShiftTripped, Real(7.2f));
}

TEST(MqttOutput, WithAJournalHandsOverOnlyTheSeqOfEachNewRow) {
  MemoryJournalFiles files;
  FixedClock journalClock;
  Journal journal(files, journalClock, JournalSettings{0, 4096, 1000, 60000});
  ASSERT_EQ(journal.open().text(), "");
  JournalOutput journalOutput(journal);
  MemoryFeed feed;
  FixedClock clock;
  MqttOutput output(feed);
  EventStage stage(clock, "rocof-viewer 9.9", {});
  // With the journal keeping the events, the same script yields rows 1 to 4: start, two trips,
  // end.
  stage.keepEventsIn(journalOutput);
  stage.add(output);
  RecordedRun run(stage);
  scriptTrips(run.device);
  run.program.run();
  EXPECT_FALSE(journal.finish().any());
  EXPECT_THAT(feed.journalSeqs, ElementsAre(1u, 2u, 3u, 4u));
  EXPECT_TRUE(feed.events.empty());  // the journal's file is the outbox
  EXPECT_EQ(feed.reports.size(), 4u);
}

}  // namespace
}  // namespace rocof
