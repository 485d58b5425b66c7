#include "journal/journal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/eventually.h"
#include "support/fixed_clock.h"
#include "support/memory_journal_files.h"

namespace rocof {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::FixedClock;
using ::testing::HasSubstr;
using testing::MemoryJournalFiles;

constexpr JournalTiming QuickTiming{
    .writeEvery = 20ms, .retryEvery = 30ms, .longestSyncWait = 200ms, .syncValuesEvery = 20ms};

// Up to two and a half seconds for what the journal's writer brings about.
constexpr testing::Patience Writer{2500ms, 5ms};

class JournalTest : public ::testing::Test {
 protected:
  bool becomesDurable(const std::string& name, const std::string& text) {
    return eventually([&] { return files.durableContent(name).find(text) != std::string::npos; },
                      Writer);
  }

  MemoryJournalFiles files;
  FixedClock clock;
};

TEST_F(JournalTest, HasEventRowsOnStableStorageWhenTheNextReportMayGoOn) {
  Journal journal(files, clock, JournalSettings{}, QuickTiming);
  ASSERT_EQ(journal.open().text(), "");
  journal.event(EventKind::RocofTrip, "R.O.C.O.F. Trip of 0.34 Hz/second", 0.35f, 50.0f);
  journal.awaitEvents();
  EXPECT_THAT(files.durable["events.csv"],
              HasSubstr(",1,rocof-trip,0.35,50,R.O.C.O.F. Trip of 0.34 Hz/second,synced,\n"));
  EXPECT_FALSE(journal.finish().any());
}

TEST_F(JournalTest, WritesValueRowsSoonWithoutBeingAsked) {
  Journal journal(files, clock, JournalSettings{0, 4096, 1000, 60000}, QuickTiming);
  ASSERT_EQ(journal.open().text(), "");
  journal.sample({49.678f, 8, 0, 0.5f, 0.25f, 0});
  EXPECT_TRUE(becomesDurable("values-1994-06-21.csv",
                             "1994-06-21T14:03:27.000Z,772207407000,49.678,8,0,0.5,0.25,0\n"));
  EXPECT_FALSE(journal.finish().any());
}

TEST_F(JournalTest, SyncsValueRowsSeldomAndEventRowsAtOnce) {
  JournalTiming timing = QuickTiming;
  timing.syncValuesEvery = std::chrono::hours(1);
  Journal journal(files, clock, JournalSettings{0, 4096, 1000, 60000}, timing);
  ASSERT_EQ(journal.open().text(), "");
  const std::string valueRow = "1994-06-21T14:03:27.000Z,772207407000,49.678,8,0,0.5,0.25,0\n";
  journal.sample({49.678f, 8, 0, 0.5f, 0.25f, 0});
  // Written soon, into the file, but not synced yet.
  EXPECT_TRUE(eventually(
      [&] { return files.content("values-1994-06-21.csv").find(valueRow) != std::string::npos; },
      Writer));
  journal.event(EventKind::RocofTrip, "R.O.C.O.F. Trip of 0.34 Hz/second", 0.35f, 50.0f);
  journal.awaitEvents();
  EXPECT_THAT(files.durableContent("events.csv"), HasSubstr(",rocof-trip,"));
  EXPECT_THAT(files.durableContent("values-1994-06-21.csv"), ::testing::Not(HasSubstr(valueRow)));
  // The end syncs them.
  EXPECT_FALSE(journal.finish().any());
  EXPECT_THAT(files.durableContent("values-1994-06-21.csv"), HasSubstr(valueRow));
}

TEST_F(JournalTest, BeginsANewFileByItselfWhenItsFileIsRenamedOnAQuietLine) {
  JournalTiming timing = QuickTiming;
  timing.nameCheckEvery = 20ms;
  Journal journal(files, clock, JournalSettings{}, timing);
  ASSERT_EQ(journal.open().text(), "");
  journal.event(EventKind::Start, "starting");
  journal.awaitEvents();
  files.rename("events.csv", "events.csv.1");
  // No row comes: the writer looks by itself.
  EXPECT_TRUE(
      eventually([&] { return files.durableContent("events.csv") == EventsHeader; }, Writer));
  journal.event(EventKind::End, "ended by Ctrl+C");
  EXPECT_FALSE(journal.finish().any());
  EXPECT_THAT(files.content("events.csv"), HasSubstr(",2,end,,,ended by Ctrl+C,"));
  EXPECT_THAT(files.content("events.csv.1"), HasSubstr(",1,start,,,starting,"));
}

TEST_F(JournalTest, RetriesAFailedFolderOnItsOwn) {
  Journal journal(files, clock, JournalSettings{}, QuickTiming);
  ASSERT_EQ(journal.open().text(), "");
  files.setAppendError("No space left on device");
  journal.event(EventKind::PortLost, "serial device /dev/ttyUSB0 went away");
  journal.awaitEvents();  // returns at once: the row waits in memory
  files.setAppendError("");
  EXPECT_TRUE(becomesDurable("events.csv", ",1,port-lost,,,serial device"));
  EXPECT_FALSE(journal.finish().any());
}

TEST_F(JournalTest, TellsTheSeqOfAnEventRowWrittenAtOnce) {
  Journal journal(files, clock, JournalSettings{}, QuickTiming);
  ASSERT_EQ(journal.open().text(), "");
  EXPECT_EQ(journal.event(EventKind::Start, "rocof-viewer listening"), 1u);
  EXPECT_EQ(journal.event(EventKind::PortLost, "serial device /dev/ttyUSB0 went away"), 2u);
  files.setAppendError("No space left on device");
  EXPECT_EQ(journal.event(EventKind::PortBack, "serial device /dev/ttyUSB0 is back"), std::nullopt);
  files.setAppendError("");
  // The waiting row is written first and takes its seq then.
  EXPECT_TRUE(becomesDurable("events.csv", ",3,port-back,"));
  EXPECT_EQ(journal.event(EventKind::End, "ended by Ctrl+C"), 4u);
  EXPECT_FALSE(journal.finish().any());
}

TEST_F(JournalTest, WaitsForASlowSyncOnlyOnce) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  files.beforeSync = [released] { released.wait(); };
  Journal journal(files, clock, JournalSettings{}, QuickTiming);
  ASSERT_EQ(journal.open().text(), "");
  journal.event(EventKind::VectorTrip, "Vector Trip of  7.20 Degrees", 7.2f, 50.0f);
  const auto start = std::chrono::steady_clock::now();
  journal.awaitEvents();  // gives up after the longest wait
  journal.event(EventKind::VectorTrip, "Vector Trip of  7.30 Degrees", 7.3f, 50.0f);
  journal.awaitEvents();  // and does not wait again while the disk is stuck
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, QuickTiming.longestSyncWait);
  EXPECT_LT(waited, 2 * QuickTiming.longestSyncWait + 1s);
  release.set_value();
  EXPECT_FALSE(journal.finish().any());
  EXPECT_THAT(files.durable["events.csv"], HasSubstr("Vector Trip of  7.30 Degrees"));
}

TEST_F(JournalTest, KeepsTheLastSeqInTheSeqFileWithoutHoldingUpTheWaitForTheRows) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> replacing{false};
  files.beforeReplace = [released, &replacing] {
    replacing = true;
    released.wait();
  };
  JournalTiming timing = QuickTiming;
  timing.longestSyncWait = std::chrono::hours(1);  // a wait held up would not end
  Journal journal(files, clock, JournalSettings{}, timing);
  ASSERT_EQ(journal.open().text(), "");
  journal.event(EventKind::Start, "starting");
  auto waited = std::async(std::launch::async, [&journal] { journal.awaitEvents(); });
  const bool returned = waited.wait_for(Writer.limit) == std::future_status::ready;
  EXPECT_TRUE(returned) << "the wait for the event rows waited for the seq file too";
  EXPECT_THAT(files.durableContent("events.csv"), HasSubstr(",1,start,"));
  EXPECT_TRUE(eventually([&] { return replacing.load(); }, Writer));
  release.set_value();
  waited.wait();
  journal.event(EventKind::End, "ended by Ctrl+C");
  EXPECT_FALSE(journal.finish().any());
  EXPECT_EQ(files.durableContent("seq"), "2\n");
}

TEST_F(JournalTest, EndsWithTheEndRowAfterTheBurstStillOpen) {
  Journal journal(files, clock, JournalSettings{}, QuickTiming);
  ASSERT_EQ(journal.open().text(), "");
  journal.lineRestart(LineRestart::Overflow);
  journal.lineRestart(LineRestart::Overflow);
  journal.event(EventKind::End, "ended by the break key (Ctrl+C)");
  EXPECT_FALSE(journal.finish().any());
  const std::string events = files.durable["events.csv"];
  const auto burst = events.find(",1,overflow,,,\"2 receive queue overflows");
  const auto end = events.find(",2,end,,,ended by the break key (Ctrl+C),synced,\n");
  EXPECT_NE(burst, std::string::npos) << events;
  EXPECT_NE(end, std::string::npos) << events;
}

// A replay's clock runs far ahead of the writer's own pace: a burst that is
// over by the time of the next row ends before that row, with the clock's
// state at its own first restart, and the next restart begins a new one.
TEST_F(JournalTest, ABurstOverByTheNextRowsTimeEndsBeforeIt) {
  clock.inStep = false;
  Journal journal(files, clock, JournalSettings{}, QuickTiming);
  ASSERT_EQ(journal.open().text(), "");
  journal.lineRestart(LineRestart::LineError);
  clock.unixMs += 60000;
  journal.event(EventKind::PortLost, "serial port /dev/ttyUSB0 lost");
  journal.lineRestart(LineRestart::LineError);
  clock.unixMs += 60000;
  journal.lineRestart(LineRestart::LineError);
  journal.event(EventKind::End, "end of replay");
  EXPECT_FALSE(journal.finish().any());
  std::vector<std::string> kinds;
  std::istringstream rows(files.durable["events.csv"]);
  std::string row;
  std::getline(rows, row);  // the header
  while (std::getline(rows, row)) {
    EXPECT_TRUE(row.ends_with(",unsynced,")) << row;
    kinds.push_back(row.substr(row.find(',', row.find(',', row.find(',') + 1) + 1) + 1));
    kinds.back().resize(kinds.back().find(','));
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"line-error", "port-lost", "line-error", "line-error",
                                             "end"}))
      << files.durable["events.csv"];
}

TEST_F(JournalTest, EndsWithoutADiskThatDoesNotAnswer) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  Journal journal(files, clock, JournalSettings{},
                  JournalTiming{20ms, 30ms, 50ms, std::chrono::milliseconds(300)});
  ASSERT_EQ(journal.open().text(), "");
  journal.awaitEvents();
  files.beforeSync = [released] { released.wait(); };
  journal.event(EventKind::End, "ended by the break key (Ctrl+C)");
  const auto start = std::chrono::steady_clock::now();
  const LossReport losses = journal.finish();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_TRUE(losses.stuck);
  EXPECT_EQ(describeLosses(losses),
            "1 event row was lost (the disk did not finish writing within 300 ms)");
  release.set_value();  // the journal's end waits for the writer
}

TEST_F(JournalTest, KeepsTheWaitingReportAndStatesTheLossesAtTheEnd) {
  {
    Journal journal(files, clock, JournalSettings{}, QuickTiming);
    ASSERT_EQ(journal.open().text(), "");
    journal.sample({50, 8, 0, 0.5f, 0, 0});  // its second never ends on this clock
    EXPECT_FALSE(journal.finish().any());
    EXPECT_THAT(files.durable["values-1994-06-21.csv"], HasSubstr(",50,8,0,0.5,0,0\n"));
  }
  Journal journal(files, clock, JournalSettings{}, QuickTiming);
  ASSERT_EQ(journal.open().text(), "");
  files.setAppendError("File too large");
  journal.event(EventKind::End, "ended by Ctrl+C");
  const LossReport losses = journal.finish();
  EXPECT_EQ(losses.unwritten.events, 1u);
  EXPECT_EQ(describeLosses(losses), "1 event row was lost (File too large)");
}

}  // namespace
}  // namespace rocof
