// What the program tells a recorder, and that a journal listening changes
// nothing on the screen.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "control/event_stage.h"
#include "control/journal_output.h"
#include "control/program.h"
#include "support/bit_patterns.h"
#include "support/fixed_clock.h"
#include "support/memory_journal_files.h"
#include "support/memory_recorder.h"
#include "support/memory_terminal.h"
#include "support/recorded_run.h"
#include "support/scripted_serial_device.h"

namespace rocof {
namespace {

using testing::bits;
using ::testing::ElementsAre;
using testing::FixedClock;
using ::testing::HasSubstr;
using testing::MemoryJournalFiles;
using testing::MemoryRecorder;
using testing::MemoryTerminal;
using testing::RecordedRun;
using testing::reportWindow;
using testing::ScriptedSerialDevice;
using testing::scriptTrips;

constexpr std::uint32_t Fifty = 0x42480000;
constexpr std::uint32_t SevenPointTwo = 0x40E66666;          // 360 * ((40000 - 39200) / 40000)
constexpr std::uint32_t NearestPointThreeFive = 0x3EB33333;  // 7 steps of 0.05

const Text VectorTrip = "Vector Trip of  7.20 Degrees at 14:03:27 on 06-21-1994          ";
const Text RocofTrip = "R.O.C.O.F. Trip of 0.35 Hz/second at 14:03:27 on 06-21-1994";

TEST(ProgramRecorder, HearsOfEachTripWithTheValueAndFrequencyOfItsReport) {
  MemoryRecorder recorder;
  RecordedRun run(recorder);
  scriptTrips(run.device);
  EXPECT_EQ(run.program.run(), 0);
  ASSERT_EQ(recorder.trips.size(), 2u);
  EXPECT_EQ(recorder.trips[0].kind, TripKind::VectorShift);
  EXPECT_EQ(bits(recorder.trips[0].value), SevenPointTwo);
  EXPECT_EQ(bits(recorder.trips[0].frequency), Fifty);
  EXPECT_EQ(recorder.trips[0].message, VectorTrip);
  EXPECT_EQ(recorder.trips[1].kind, TripKind::Rocof);
  EXPECT_EQ(bits(recorder.trips[1].value), NearestPointThreeFive);
  EXPECT_EQ(recorder.trips[1].message, RocofTrip);
  EXPECT_THAT(recorder.calls,
              ElementsAre("started /dev/scripted1", "opened /dev/scripted1", "before report",
                          "sampled", "before report", "sampled", "before report", "tripped",
                          "sampled", "before report", "tripped", "sampled",
                          "end: ended by a signal to end (SIGTERM or another)"));
}

TEST(ProgramRecorder, HearsOfAReportOnceRowSevenShowsIt) {
  MemoryRecorder recorder;
  RecordedRun run(recorder);
  std::vector<std::string> rowsSeven;
  recorder.whenSampled = [&] { rowsSeven.push_back(run.terminal.shown.rowText(7)); };
  scriptTrips(run.device);
  run.program.run();
  ASSERT_EQ(recorder.samples.size(), 4u);
  EXPECT_EQ(bits(recorder.samples[2].vectorShiftTripped), SevenPointTwo);
  EXPECT_EQ(bits(recorder.samples[3].rocofTripped), NearestPointThreeFive);
  EXPECT_THAT(rowsSeven[2],
              ::testing::StartsWith("  50.000      0.90        7.20          0.10         0.05"));
  EXPECT_THAT(rowsSeven[3], HasSubstr("0.35"));
}

TEST(ProgramRecorder, HearsOfLineTroubleAndOfThePortGoingAndComing) {
  MemoryRecorder recorder;
  RecordedRun run(recorder);
  run.device.thenDeliverWithLineError('x');
  run.device.thenDeliver(std::string(61, 'n'));
  run.device.then([](ReceiveQueue& queue) {
    for (int i = 0; i < 400; ++i) queue.receive('x', false);
  });
  run.device.then([&](ReceiveQueue&) { run.device.portPresence = {1, 0}; });
  run.device.then([&](ReceiveQueue&) { run.device.portPresence = {1, 1}; });
  run.device.then([&](ReceiveQueue&) { run.device.portPresence = {3, 2}; });
  run.program.run();
  EXPECT_THAT(recorder.calls,
              ElementsAre("started /dev/scripted1", "opened /dev/scripted1", "line restart 57",
                          "line restart 69", "port lost /dev/scripted1", "port back /dev/scripted1",
                          "port lost /dev/scripted1", "port back /dev/scripted1",
                          "port lost /dev/scripted1", ::testing::StartsWith("end: ")));
}

TEST(ProgramRecorder, HearsHowTheRunEnded) {
  {
    MemoryRecorder recorder;
    RecordedRun run(recorder);
    run.device.outcome = AttachOutcome::Missing;
    run.program.run();
    EXPECT_THAT(recorder.calls, ElementsAre("started /dev/scripted1",
                                            "end: ended by error 68: the device is missing"));
    EXPECT_TRUE(recorder.endedFailed);
  }
  MemoryRecorder recorder;
  RecordedRun run(recorder);
  run.device.then([&](ReceiveQueue& queue) {
    run.program.breakRequest().press();
    for (const char c : reportWindow()) queue.receive(static_cast<std::uint8_t>(c), false);
  });
  run.program.run();
  EXPECT_EQ(recorder.calls.back(), "end: ended by the break key (Ctrl+C)");
  EXPECT_FALSE(recorder.endedFailed);
}

std::vector<std::string> linesOf(const std::string& content) {
  std::vector<std::string> lines;
  std::istringstream stream(content);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

TEST(JournalOutput, KeepsTheTripsAsTheTripLogListsThem) {
  MemoryJournalFiles files;
  FixedClock journalClock;
  Journal journal(files, journalClock, JournalSettings{0, 4096, 1000, 60000});
  ASSERT_EQ(journal.open().text(), "");
  JournalOutput output(journal);
  EventStage recorder(journalClock, "rocof-viewer 9.9", {});
  recorder.keepEventsIn(output);
  RecordedRun run(recorder);
  scriptTrips(run.device);
  run.program.run();
  EXPECT_FALSE(journal.finish().any());
  const std::string stamp = "1994-06-21T14:03:27.000Z,772207407000,";
  EXPECT_THAT(
      linesOf(files.durable["events.csv"]),
      ElementsAre(::testing::_,
                  stamp + "1,start,,,rocof-viewer 9.9 listening on /dev/scripted1,synced,",
                  stamp + "2,vector-trip,7.2,50,Vector Trip of  7.20 Degrees at 14:03:27 on "
                          "06-21-1994,synced,",
                  stamp + "3,rocof-trip,0.35,50,R.O.C.O.F. Trip of 0.35 Hz/second at 14:03:27 on "
                          "06-21-1994,synced,",
                  stamp + "4,end,,,ended by a signal to end (SIGTERM or another),synced,"));
  EXPECT_THAT(
      linesOf(files.durable["values-1994-06-21.csv"]),
      ElementsAre(::testing::_, stamp + "50,0.9,0,0.1,0.05,0", stamp + "50,0.9,0,0.1,0.05,0",
                  stamp + "50,0.9,7.2,0.1,0.05,0", stamp + "50,0.9,0,0.1,0.05,0.35"));
}

TEST(JournalOutput, ChangesNothingOnTheScreen) {
  const auto script = [](ScriptedSerialDevice& device) {
    scriptTrips(device);
    device.thenDeliverWithLineError('x');
    for (int i = 0; i < 12; ++i) {
      device.thenDeliver(reportWindow(i % 3 == 0 ? "0000" : "9920", i % 2 == 0 ? "0000" : "0003"));
    }
  };
  RecordedRun plain(Recorder::none());
  script(plain.device);
  plain.program.run();

  MemoryJournalFiles files;
  FixedClock journalClock;
  Journal journal(files, journalClock, JournalSettings{0, 4096, 1000, 60000});
  ASSERT_EQ(journal.open().text(), "");
  JournalOutput output(journal);
  EventStage recorder(journalClock, "rocof-viewer 9.9", {});
  recorder.keepEventsIn(output);
  RecordedRun recorded(recorder);
  script(recorded.device);
  recorded.program.run();
  static_cast<void>(journal.finish());

  EXPECT_EQ(recorded.terminal.shows, plain.terminal.shows);
  EXPECT_EQ(testing::screenRows(recorded.terminal.finalGrid),
            testing::screenRows(plain.terminal.finalGrid));
  EXPECT_EQ(listTripMessages(recorded.program.pipeline().state().tripLog),
            listTripMessages(plain.program.pipeline().state().tripLog));
  EXPECT_EQ(recorded.device.waits, plain.device.waits);
  EXPECT_EQ(recorded.clock.reads, plain.clock.reads);  // the journal reads a clock of its own here
}

}  // namespace
}  // namespace rocof
