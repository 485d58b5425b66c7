// What the run tells outside the viewer: one notice per event, stamped from
// the run's clock, with the journal's seq when a journal is kept, through a
// fan-out that leaves the picture as it is.

#include "control/event_stage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "control/journal_output.h"
#include "control/notice_output.h"
#include "control/program.h"
#include "control/record_output.h"
#include "journal/row_text.h"
#include "records/record_store.h"
#include "records/record_text.h"
#include "support/bit_patterns.h"
#include "support/fixed_clock.h"
#include "support/memory_event_output.h"
#include "support/memory_journal_files.h"
#include "support/memory_record_files.h"
#include "support/memory_terminal.h"
#include "support/recorded_run.h"
#include "support/scripted_serial_device.h"

namespace rocof {
namespace {

using testing::bits;
using ::testing::ElementsAre;
using testing::FixedClock;
using testing::MemoryEventOutput;
using testing::MemoryJournalFiles;
using testing::MemoryTerminal;
using testing::RecordedRun;
using testing::reportWindow;
using testing::ScriptedSerialDevice;
using testing::scriptTrips;

constexpr std::uint32_t Fifty = 0x42480000;
constexpr std::uint32_t SevenPointTwo = 0x40E66666;

// A vector-shift trip, a R.O.C.O.F. trip, a line error, the port lost and back.
void scriptEvents(ScriptedSerialDevice& device) {
  scriptTrips(device);
  device.thenDeliverWithLineError('x');
  device.thenDeliver(std::string(61, 'n'));
  device.then([&device](ReceiveQueue&) { device.portPresence = {1, 0}; });
  device.then([&device](ReceiveQueue&) { device.portPresence = {1, 1}; });
}

std::vector<std::string> kindsOf(const std::vector<EventNotice>& notices) {
  std::vector<std::string> kinds;
  for (const EventNotice& notice : notices) kinds.emplace_back(eventName(notice.kind));
  return kinds;
}

// Keeps the notices, and moves the clock on after each, a second and in
// and out of step, so that each notice shows the clock's reading at its event.
struct MovingClockOutput final : EventOutput {
  explicit MovingClockOutput(FixedClock& c) : clock(c) {}
  void post(const EventNotice& notice) override {
    memory.post(notice);
    clock.unixMs += 1000;
    clock.inStep = !clock.inStep;
  }
  FixedClock& clock;
  MemoryEventOutput memory;
};

TEST(EventStage, TellsEachEventWithItsPortClockAndJournalRow) {
  MemoryJournalFiles files;
  FixedClock journalClock;
  Journal journal(files, journalClock, JournalSettings{});
  ASSERT_EQ(journal.open().text(), "");
  JournalOutput journalOutput(journal);
  FixedClock clock;
  MovingClockOutput output(clock);
  NoticeOutput noticeOutput(output);
  EventStage stage(clock, "rocof-viewer 9.9", {}, "site-x1");
  stage.keepEventsIn(journalOutput);
  stage.add(noticeOutput);
  RecordedRun run(stage);
  scriptEvents(run.device);
  EXPECT_EQ(run.program.run(), 0);
  EXPECT_FALSE(journal.finish().any());

  const std::vector<EventNotice>& notices = output.memory.notices;
  ASSERT_THAT(kindsOf(notices), ElementsAre("start", "vector-trip", "rocof-trip", "line-error",
                                            "port-lost", "port-back", "end"));
  for (std::size_t i = 0; i < notices.size(); ++i) {
    EXPECT_EQ(notices[i].port, "/dev/scripted1") << i;
    EXPECT_EQ(notices[i].unixMs, 772207407000 + 1000 * static_cast<std::int64_t>(i)) << i;
    EXPECT_EQ(notices[i].clockSynchronized, i % 2 == 0) << i;
    EXPECT_FALSE(notices[i].failed) << i;
  }
  EXPECT_EQ(notices[0].message, "rocof-viewer 9.9 listening on /dev/scripted1 as site-x1");
  // A trip's message as the trip log lists it, without its covering blanks.
  EXPECT_EQ(notices[1].message, "Vector Trip of  7.20 Degrees at 14:03:27 on 06-21-1994");
  ASSERT_TRUE(notices[1].value && notices[1].frequency);
  EXPECT_EQ(bits(*notices[1].value), SevenPointTwo);
  EXPECT_EQ(bits(*notices[1].frequency), Fifty);
  EXPECT_EQ(notices[2].message, "R.O.C.O.F. Trip of 0.35 Hz/second at 14:03:27 on 06-21-1994");
  EXPECT_FALSE(notices[3].value || notices[3].frequency);
  EXPECT_EQ(notices[4].message, "serial device /dev/scripted1 went away");
  EXPECT_EQ(notices[5].message, "serial device /dev/scripted1 is back");
  EXPECT_EQ(notices[6].message, "ended by a signal to end (SIGTERM or another)");
  // The journal's seq of each event's row. A line error has no row of its
  // own: its burst's row comes when the burst is over. The rows bear the
  // events' own stamps, a second apart: the burst is over by the port's
  // loss, and its row comes just before that one's.
  std::vector<std::optional<std::uint64_t>> seqs;
  for (const EventNotice& notice : notices) seqs.push_back(notice.seq);
  EXPECT_THAT(seqs, ElementsAre(1u, 2u, 3u, std::nullopt, 5u, 6u, 7u));
  EXPECT_THAT(files.durable["events.csv"], ::testing::HasSubstr(",4,line-error,"));
}

TEST(EventStage, TellsTheFailureThatEndedTheRunAndNoSeqWithoutAJournal) {
  FixedClock clock;
  MemoryEventOutput output;
  NoticeOutput noticeOutput(output);
  EventStage stage(clock, "rocof-viewer 9.9", {});
  stage.add(noticeOutput);
  RecordedRun run(stage);
  run.device.outcome = AttachOutcome::Missing;
  EXPECT_EQ(run.program.run(), 1);
  ASSERT_THAT(kindsOf(output.notices), ElementsAre("start", "end"));
  EXPECT_EQ(output.notices[1].message, "ended by error 68: the device is missing");
  EXPECT_TRUE(output.notices[1].failed);
  for (const EventNotice& notice : output.notices) EXPECT_EQ(notice.seq, std::nullopt);
}

TEST(EventStage, FoldsLostCyclesIntoBurstsAsTheJournalDoes) {
  FixedClock clock;
  MemoryEventOutput output;
  NoticeOutput noticeOutput(output);
  EventStage events(clock, "rocof-viewer 9.9", {});
  events.add(noticeOutput);
  events.started("/dev/flood");
  const auto restarts = [&](int code, int count) {
    for (int i = 0; i < count; ++i) {
      clock.unixMs += 1;
      events.lineRestarted(code);
    }
  };
  const std::int64_t start = clock.unixMs;
  restarts(ErrorCode::QueueOverflow, 50000);  // a flood: one told at once
  restarts(ErrorCode::DeviceIoError, 1);      // another kind: a burst of its own
  ASSERT_THAT(kindsOf(output.notices), ElementsAre("start", "overflow", "line-error"));
  EXPECT_EQ(output.notices[1].unixMs, start + 1);

  // A report a second later: both bursts are over; the overflows' rest is
  // told with the time of the last, the single line error has no rest.
  clock.unixMs += 1000;
  events.sampled(MeasurementSet{});
  ASSERT_EQ(output.notices.size(), 4u);
  EXPECT_EQ(output.notices[3].kind, EventKind::Overflow);
  EXPECT_EQ(output.notices[3].unixMs, start + 50000);
  EXPECT_THAT(output.notices[3].message, ::testing::HasSubstr(", and 49999 more in the burst"));

  // A burst still open at the end is told before the end.
  restarts(ErrorCode::DeviceIoError, 3);
  events.ended("ended by the break key (Ctrl+C)", false);
  ASSERT_THAT(kindsOf(output.notices), ElementsAre("start", "overflow", "line-error", "overflow",
                                                   "line-error", "line-error", "end"));
  EXPECT_THAT(output.notices[5].message, ::testing::HasSubstr(", and 2 more in the burst"));
}

TEST(EventStage, FoldsRejectedReportsIntoBurstsPerErrorCode) {
  FixedClock clock;
  MemoryEventOutput output;
  NoticeOutput noticeOutput(output);
  EventStage events(clock, "rocof-viewer 9.9", {});
  events.add(noticeOutput);
  events.started("/dev/relay");
  const auto rejected = [&](int code, int count) {
    for (int i = 0; i < count; ++i) {
      clock.unixMs += 60;
      events.reportRejected(code);
    }
  };
  const std::int64_t start = clock.unixMs;
  rejected(ErrorCode::DivisionByZero, 30);
  rejected(ErrorCode::Overflow, 1);  // another code: a burst of its own
  ASSERT_THAT(kindsOf(output.notices), ElementsAre("start", "rejected", "rejected"));
  EXPECT_EQ(output.notices[1].message, "a report was rejected: error 11, division by zero");
  EXPECT_EQ(output.notices[1].unixMs, start + 60);
  EXPECT_EQ(output.notices[2].message, "a report was rejected: error 6, overflow");

  clock.unixMs += 1000;
  events.sampled(MeasurementSet{});
  ASSERT_EQ(output.notices.size(), 4u);
  EXPECT_EQ(output.notices[3].kind, EventKind::Rejected);
  EXPECT_EQ(output.notices[3].unixMs, start + 30 * 60);
  EXPECT_THAT(output.notices[3].message,
              ::testing::StartsWith("a report was rejected: error 11, division by zero, and 29 "
                                    "more in the burst, the last at "));
  rejected(ErrorCode::DivisionByZero, 2);
  events.ended("ended by the break key (Ctrl+C)", false);
  EXPECT_THAT(kindsOf(output.notices), ElementsAre("start", "rejected", "rejected", "rejected",
                                                   "rejected", "rejected", "end"));
}

// A clock a millisecond later at every reading, as a busy run's clock is
// between the outputs that read it.
class TickingClock final : public Clock {
 public:
  LocalTime now() override { return {1994, 6, 21, 14, 3, 27}; }
  std::int64_t unixMilliseconds() override { return unixMs += 1; }
  bool synchronized() override { return true; }
  void waitTick() override {}
  std::atomic<std::int64_t> unixMs{772207407000};
};

TEST(EventStage, ATripHasOneStampInTheJournalItsNoticeAndItsRecord) {
  TickingClock clock;
  MemoryJournalFiles files;
  Journal journal(files, clock, JournalSettings{});
  ASSERT_EQ(journal.open().text(), "");
  JournalOutput journalOutput(journal);
  MemoryEventOutput output;
  NoticeOutput noticeOutput(output);
  testing::MemoryRecordFiles recordFiles;
  RecordStore store(recordFiles, {"feeder-7", "rocof-viewer 9.9"});
  ASSERT_EQ(store.open().problem(), "");
  FixedClockCondition condition;
  RecordOutput records(store, clock, condition, {1, 1});
  EventStage stage(clock, "rocof-viewer 9.9", {});
  stage.nameRecordsWith(records);
  stage.add(records);
  stage.keepEventsIn(journalOutput);
  stage.add(noticeOutput);
  RecordedRun run(stage);
  scriptTrips(run.device);
  EXPECT_EQ(run.program.run(), 0);
  EXPECT_FALSE(store.finish().any());
  EXPECT_FALSE(journal.finish().any());

  ASSERT_THAT(kindsOf(output.notices), ElementsAre("start", "vector-trip", "rocof-trip", "end"));
  const EventNotice& trip = output.notices[1];
  const std::string stamp = utcTimeText(trip.unixMs) + "," + std::to_string(trip.unixMs) + ",2,";
  // The trip's row, and the record it names, bear the notice's stamp.
  const std::string& events = files.durable["events.csv"];
  const std::size_t row = events.find(stamp + "vector-trip,");
  ASSERT_NE(row, std::string::npos) << events;
  const std::string name = recordName(trip.unixMs, RecordTrigger::VectorShift);
  EXPECT_NE(events.find("," + name + "\n", row), std::string::npos) << events;
  EXPECT_EQ(recordFiles.stored.count(name + ".cfg"), 1u) << name;
}

// Keeps what the stage hands an output, as short lines.
struct MemoryOutput final : RunOutput {
  std::vector<std::string> calls;
  std::size_t samples = 0;
  void event(const RunEvent& event) override {
    calls.push_back(std::string(eventName(event.kind)) + ": " + event.message);
  }
  void beforeReport() override { calls.emplace_back("before report"); }
  void sampled(const MeasurementSet&) override {
    calls.emplace_back("sampled");
    ++samples;
  }
  void idle() override { calls.emplace_back("idle"); }
};

TEST(EventStage, TellsEveryOutputEverythingInOrderAndChangesNothingOnTheScreen) {
  RecordedRun plain(Recorder::none());
  scriptEvents(plain.device);
  plain.program.run();

  MemoryOutput first;
  MemoryOutput second;
  FixedClock clock;
  MemoryEventOutput output;
  NoticeOutput noticeOutput(output);
  EventStage stage(clock, "rocof-viewer 9.9", {});
  stage.add(first);
  stage.add(noticeOutput);
  stage.add(second);
  RecordedRun told(stage);
  scriptEvents(told.device);
  told.program.run();

  EXPECT_FALSE(first.calls.empty());
  EXPECT_EQ(first.calls, second.calls);
  EXPECT_EQ(first.samples, 4u);
  EXPECT_EQ(output.notices.size(), 7u);
  EXPECT_EQ(told.terminal.shows, plain.terminal.shows);
  EXPECT_EQ(testing::screenRows(told.terminal.finalGrid),
            testing::screenRows(plain.terminal.finalGrid));
  EXPECT_EQ(told.device.waits, plain.device.waits);
}

}  // namespace
}  // namespace rocof
