#include "journal/journal_core.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "journal/row_text.h"
#include "support/memory_journal_files.h"

namespace rocof {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::MemoryJournalFiles;
using ::testing::StartsWith;

const std::string EventsHeaderRow(EventsHeader);
const std::string ValuesHeaderRow(ValuesHeader);
constexpr std::int64_t Noon = 1798113600000;  // 2026-12-24T12:00:00.000Z

std::vector<std::string> linesOf(const std::string& content) {
  std::vector<std::string> lines;
  std::istringstream stream(content);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The seq column of each row after the header.
std::vector<std::string> seqsOf(const std::string& content) {
  std::vector<std::string> seqs;
  const auto lines = linesOf(content);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::istringstream fields(lines[i]);
    std::string field;
    for (int column = 0; column < 3; ++column) std::getline(fields, field, ',');
    seqs.push_back(field);
  }
  return seqs;
}

EventRow trip(std::int64_t unixMs, const std::string& message = "Vector Trip of  7.20 Degrees") {
  return EventRow{unixMs, EventKind::VectorTrip, 7.2f, 50.0f, message, true};
}
ValueRow values(std::int64_t unixMs, Real frequency = 50.0f) {
  return ValueRow{unixMs, {frequency, 8.0f, 0.0f, 0.5f, 0.25f, 0.0f}};
}

class JournalCoreTest : public ::testing::Test {
 protected:
  explicit JournalCoreTest(JournalSettings settings = {}) : settings_(settings) {}

  JournalCore& core() {
    if (!core_) core_.emplace(files, settings_);
    return *core_;
  }
  void openCore() { ASSERT_EQ(core().open().text(), ""); }

  // What the writer thread does at `nowMs`.
  void writerPass(std::int64_t nowMs) {
    core().closeDue(nowMs);
    if (core().failing()) {
      core().retry(nowMs, true);
    } else {
      core().writePending(nowMs, true);
    }
    for (const auto& job : core().takeSyncJobs()) {
      core().syncDone(job, core().runSyncJob(job));
    }
    if (const auto job = core().takeSeqJob()) core().syncDone(*job, core().runSyncJob(*job));
    core().closeRetired();
  }

  std::string events() { return files.files["events.csv"]; }

  MemoryJournalFiles files;
  JournalSettings settings_;
  std::optional<JournalCore> core_;
};

TEST_F(JournalCoreTest, BeginsANewFolderWithHeaderRowsThatReachTheDisk) {
  openCore();
  EXPECT_EQ(events(), EventsHeaderRow);
  EXPECT_TRUE(core().eventsAwaitSync());  // the new file's name is not durable yet
  writerPass(Noon);
  EXPECT_FALSE(core().eventsAwaitSync());
  EXPECT_EQ(files.folderSyncs, 1);
  files.cutPower();
  EXPECT_EQ(events(), EventsHeaderRow);
}

TEST_F(JournalCoreTest, WritesEventRowsAtOnceEachWithOneAppend) {
  openCore();
  core().addEvent(EventRow{Noon, EventKind::Start, std::nullopt, std::nullopt, "starting", true});
  core().addEvent(trip(Noon + 5));
  // The header came with the file.
  EXPECT_THAT(files.appends,
              ElementsAre("2026-12-24T12:00:00.000Z," + std::to_string(Noon) +
                              ",1,start,,,starting,synced,\n",
                          "2026-12-24T12:00:00.005Z," + std::to_string(Noon + 5) +
                              ",2,vector-trip,7.2,50,Vector Trip of  7.20 Degrees,synced,\n"));
  // Written, but on stable storage only after the writer's sync.
  EXPECT_TRUE(core().eventsAwaitSync());
  writerPass(Noon + 10);
  EXPECT_FALSE(core().eventsAwaitSync());
  EXPECT_EQ(files.durable["events.csv"], events());
}

TEST_F(JournalCoreTest, ContinuesSeqAfterTheLastCompleteRowAndCutsATornOne) {
  const std::string row41 = "2026-12-24T07:29:09.123Z,1798097349123,41,end,,,ended,synced,\n";
  files.files["events.csv"] = EventsHeaderRow + row41 + "2026-12-24T07:29:10.000Z,17980";
  const std::string valueRow = valueRowText(values(Noon - 86400000));
  files.files["values-2026-12-22.csv"] = ValuesHeaderRow + valueRow + "2026-12-22T";
  files.files["values-2026-12-23.csv"] = ValuesHeaderRow + valueRow + "2026-12-23T0";
  openCore();
  EXPECT_EQ(events(), EventsHeaderRow + row41);
  // Only the newest values file is looked at: the older ones were complete
  // when it was begun.
  EXPECT_EQ(files.files["values-2026-12-23.csv"], ValuesHeaderRow + valueRow);
  EXPECT_EQ(files.files["values-2026-12-22.csv"], ValuesHeaderRow + valueRow + "2026-12-22T");
  core().addEvent(trip(Noon));
  EXPECT_THAT(seqsOf(events()), ElementsAre("41", "42"));
  EXPECT_EQ(files.folderSyncs, 0);  // nothing was created
}

TEST_F(JournalCoreTest, FindsTheLastSeqBehindALongTornRow) {
  // A torn row longer than the first look back from the end.
  const std::string row7 = "2026-12-24T07:29:09.123Z,1798097349123,7,end,,,ended,synced,\n";
  files.files["events.csv"] = EventsHeaderRow + row7 + std::string(20000, 'x');
  openCore();
  EXPECT_EQ(events(), EventsHeaderRow + row7);
  EXPECT_EQ(core().nextSeq(), 8u);
}

TEST_F(JournalCoreTest, StartsAFileThatHoldsOnlyATornHeaderAfresh) {
  files.files["events.csv"] = "time_utc,unix_ms,se";
  openCore();
  EXPECT_EQ(events(), EventsHeaderRow);
  EXPECT_EQ(core().nextSeq(), 1u);
}

struct ForeignFile {
  const char* name;
  std::string file;     // the file of the folder that is not the journal's
  std::string content;  // what it holds
};

class ForeignFileTest : public JournalCoreTest,
                        public ::testing::WithParamInterface<ForeignFile> {};

// A file under a journal file's name whose first line is not the journal's
// header (another program's, or the other file's of the journal) is
// refused, named, and left whole: neither a torn last line cut nor a row
// appended.
TEST_P(ForeignFileTest, IsRefusedAndLeftWhole) {
  const ForeignFile& c = GetParam();
  if (c.file != "events.csv") files.files["events.csv"] = EventsHeaderRow;
  files.files[c.file] = c.content;
  const std::string refusal = core().open().text();
  EXPECT_THAT(refusal, StartsWith("cannot use " + c.file +
                                  ": its first line is not the "
                                  "journal's header"));
  EXPECT_THAT(refusal, HasSubstr("move it away"));
  EXPECT_EQ(files.files[c.file], c.content);
  EXPECT_THAT(files.appends, ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignFileTest,
    ::testing::Values(ForeignFile{"AnotherProgramsCsvWithATornLastLine", "events.csv",
                                  "name,address\nAda,1 Main St\nBob,2 Hi"},
                      ForeignFile{"AnotherHeaderOfTheSameLength", "events.csv",
                                  std::string(EventsHeaderRow.size() - 1, 'x') + "\n"},
                      ForeignFile{"ShorterThanTheHeader", "events.csv", "ab"},
                      ForeignFile{"TheValuesHeader", "events.csv", ValuesHeaderRow},
                      ForeignFile{"TheNewestValuesFile", "values-2026-12-24.csv",
                                  EventsHeaderRow + "2026-12-24T07:29:09.123Z,17980"}),
    [](const ::testing::TestParamInfo<ForeignFile>& param) { return param.param.name; });

TEST_F(JournalCoreTest, RefusesAForeignFileThatComesUnderItsNameDuringARun) {
  openCore();
  core().addEvent(trip(Noon));
  files.rename("events.csv", "events.csv.1");
  files.files["events.csv"] = "other,program\n";
  core().followNames();
  EXPECT_TRUE(core().failing());
  EXPECT_EQ(files.files["events.csv"], "other,program\n");
}

TEST_F(JournalCoreTest, RefusesAFolderThatCannotBeClaimedOrOpened) {
  files.claimError = "the journal folder /x is in use by another rocof-viewer";
  EXPECT_EQ(core().open().text(), files.claimError);
  files.claimError.clear();
  files.openError = "cannot open /x/events.csv: Permission denied";
  EXPECT_EQ(core().open().text(), files.openError);
}

class SampledJournalTest : public JournalCoreTest {
 protected:
  SampledJournalTest() : JournalCoreTest(JournalSettings{0, 4096, 1000, 60000}) {}
};

TEST_F(SampledJournalTest, WritesValueRowsIntoTheFileOfTheirUtcDay) {
  openCore();
  writerPass(Noon);
  const std::int64_t midnight = 1798156800000;  // 2026-12-25T00:00:00.000Z
  core().addSample(values(midnight - 1, 49.9f));
  core().addSample(values(midnight, 50.1f));
  EXPECT_TRUE(files.files.count("values-2026-12-24.csv") == 0);  // values wait for the writer
  writerPass(midnight + 1);
  EXPECT_EQ(files.files["values-2026-12-24.csv"],
            ValuesHeaderRow + "2026-12-24T23:59:59.999Z,1798156799999,49.9,8,0,0.5,0.25,0\n");
  EXPECT_EQ(files.files["values-2026-12-25.csv"],
            ValuesHeaderRow + "2026-12-25T00:00:00.000Z,1798156800000,50.1,8,0,0.5,0.25,0\n");
  // The day that is over is synced and closed; each new file's name is made
  // durable.
  EXPECT_THAT(files.openNames(), ElementsAre("events.csv", "values-2026-12-25.csv"));
  EXPECT_EQ(files.folderSyncs, 2);
  files.cutPower();
  EXPECT_EQ(files.files.size(), 3u);
}

TEST_F(JournalCoreTest, KeepsTheNewestReportOfEachSecond) {
  openCore();
  core().addSample(values(Noon + 100, 49.0f));
  core().addSample(values(Noon + 900, 49.5f));
  EXPECT_EQ(core().nextDeadline(), Noon + 1000);
  writerPass(Noon + 999);
  EXPECT_EQ(files.files.count("values-2026-12-24.csv"), 0u);
  writerPass(Noon + 1000);
  EXPECT_THAT(linesOf(files.files["values-2026-12-24.csv"]),
              ElementsAre(::testing::_, StartsWith("2026-12-24T12:00:00.900Z")));
  core().addSample(values(Noon + 1500, 50.0f));
  core().closeAll();  // the end: the waiting report is kept
  writerPass(Noon + 1600);
  EXPECT_EQ(linesOf(files.files["values-2026-12-24.csv"]).size(), 3u);
}

TEST_F(JournalCoreTest, FoldsABurstOfRestartsIntoOneRow) {
  openCore();
  for (int i = 0; i < 25; ++i) core().addLineRestart(LineRestart::Overflow, Noon + i * 20, true);
  core().addLineRestart(LineRestart::LineError, Noon + 100, false);
  writerPass(Noon + 1000);
  EXPECT_EQ(linesOf(events()).size(), 1u);  // both bursts still open
  writerPass(Noon + 1480);
  writerPass(Noon + 1500);
  EXPECT_THAT(linesOf(events()),
              ElementsAre(::testing::_,
                          "2026-12-24T12:00:00.100Z," + std::to_string(Noon + 100) +
                              ",1,line-error,,,\"1 line error (a framing error, an overrun or a "
                              "break)\",unsynced,",
                          "2026-12-24T12:00:00.000Z," + std::to_string(Noon) +
                              ",2,overflow,,,\"25 receive queue overflows (characters lost), the "
                              "last at 2026-12-24T12:00:00.480Z\",synced,"));
}

TEST_F(JournalCoreTest, FoldsRejectedReportsIntoARowPerBurstAndCode) {
  openCore();
  // A relay that sends a zero period for two seconds, one report in it with
  // an overflow; then one more zero period after a quiet second.
  for (int i = 0; i < 30; ++i) core().addRejected(11, Noon + i * 67, true);
  core().addRejected(6, Noon + 500, true);
  writerPass(Noon + 3000);
  core().addRejected(11, Noon + 5000, false);
  writerPass(Noon + 5500);
  core().closeAll();
  writerPass(Noon + 6000);
  EXPECT_THAT(linesOf(events()),
              ElementsAre(::testing::_,
                          "2026-12-24T12:00:00.500Z," + std::to_string(Noon + 500) +
                              ",1,rejected,,,\"1 report rejected (error 6, overflow)\",synced,",
                          "2026-12-24T12:00:00.000Z," + std::to_string(Noon) +
                              ",2,rejected,,,\"30 reports rejected (error 11, division by zero), "
                              "the last at 2026-12-24T12:00:01.943Z\",synced,",
                          "2026-12-24T12:00:05.000Z," + std::to_string(Noon + 5000) +
                              ",3,rejected,,,\"1 report rejected (error 11, division by zero)\","
                              "unsynced,"));
}

TEST_F(JournalCoreTest, StatesValueRowsLeftUnwrittenBeforeTheEndRow) {
  // A file size limit that the values file reaches first: events.csv
  // still takes a row or two.
  openCore();
  core().addEvent(EventRow{Noon, EventKind::Start, std::nullopt, std::nullopt, "starting", true});
  files.fileSizeLimit = 2000;
  for (int i = 0; i < 40; ++i) core().addSample(values(Noon + i * 1000));
  writerPass(Noon + 40000);
  ASSERT_TRUE(core().failing());
  // The rows written together: those that fit whole stay, the one cut
  // short is taken back.
  const std::string& valuesFile = files.files["values-2026-12-24.csv"];
  EXPECT_TRUE(valuesFile.ends_with("\n"));
  EXPECT_GT(valuesFile.size() + valueRowText(values(Noon)).size(), 2000u);
  EXPECT_EQ(linesOf(valuesFile).size() - 1 + core().losses().unwritten.values, 40u);
  const std::size_t unwritten = core().losses().unwritten.values;
  ASSERT_GT(unwritten, 0u);
  core().addEvent(
      EventRow{Noon + 41000, EventKind::End, std::nullopt, std::nullopt, "ended by Ctrl+C", true});
  core().writeLast(Noon + 41000, true);
  const auto rows = linesOf(events());
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_THAT(rows[2], HasSubstr(",2,log-gap,,,not written at the end: " +
                                 std::to_string(unwritten) + " value rows from "));
  EXPECT_THAT(rows[2], HasSubstr(": no room for a whole row"));
  EXPECT_THAT(rows[3], HasSubstr(",3,end,,,ended by Ctrl+C,"));
  // The rows are still lost, and said so.
  EXPECT_EQ(core().losses().unwritten.values, unwritten);
  EXPECT_EQ(core().losses().unwritten.events, 0u);
}

TEST_F(JournalCoreTest, EndsWithTheEndRowAloneWhenNothingIsLost) {
  openCore();
  core().addSample(values(Noon));
  core().addEvent(
      EventRow{Noon + 500, EventKind::End, std::nullopt, std::nullopt, "ended by Ctrl+C", true});
  core().writeLast(Noon + 500, true);
  EXPECT_THAT(seqsOf(events()), ElementsAre("1"));
  EXPECT_FALSE(core().losses().any());
}

class SmallBufferTest : public JournalCoreTest {
 protected:
  SmallBufferTest() : JournalCoreTest(JournalSettings{0, 4, 1000, 60000}) {}
};

TEST_F(SmallBufferTest, KeepsRowsWhileWritesFailAndStatesWhatWasDropped) {
  openCore();
  core().addEvent(trip(Noon, "first"));
  writerPass(Noon);
  files.appendError = "File too large";
  core().addEvent(trip(Noon + 1000, "second"));
  EXPECT_TRUE(core().failing());
  EXPECT_FALSE(core().eventsAwaitSync());  // nothing to wait for: the row is in memory
  for (int i = 0; i < 5; ++i) core().addSample(values(Noon + 1100 + i * 100));
  core().addEvent(trip(Noon + 2000, "third"));
  core().addEvent(trip(Noon + 2100, "fourth"));
  writerPass(Noon + 3000);  // the retry fails as well
  EXPECT_TRUE(core().failing());
  EXPECT_THAT(seqsOf(events()), ElementsAre("1"));

  files.appendError.clear();
  writerPass(Noon + 6000);
  EXPECT_FALSE(core().failing());
  // Four rows fitted: the three events and the newest value row.
  const auto lines = linesOf(events());
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_THAT(lines[2], HasSubstr(",2,vector-trip,7.2,50,second,"));
  EXPECT_THAT(lines[3], HasSubstr(",3,vector-trip,7.2,50,third,"));
  EXPECT_THAT(lines[4], HasSubstr(",4,vector-trip,7.2,50,fourth,"));
  EXPECT_EQ(lines[5], "2026-12-24T12:00:06.000Z," + std::to_string(Noon + 6000) +
                          ",5,log-gap,,,dropped 4 value rows from 2026-12-24T12:00:01.100Z to "
                          "2026-12-24T12:00:01.400Z: File too large,synced,");
  EXPECT_THAT(linesOf(files.files["values-2026-12-24.csv"]),
              ElementsAre(::testing::_, StartsWith("2026-12-24T12:00:01.500Z,")));

  const LossReport losses = core().losses();
  EXPECT_EQ(losses.dropped.values, 4u);
  EXPECT_EQ(losses.dropped.events, 0u);
  EXPECT_EQ(losses.unwritten.total(), 0u);
  EXPECT_THAT(losses.reasons, ElementsAre("File too large"));
  EXPECT_EQ(describeLosses(losses), "4 value rows were lost (File too large)");
}

TEST_F(SmallBufferTest, DropsEventsOnlyWhenNoValueRowIsLeft) {
  openCore();
  files.appendError = "Input/output error";
  for (int i = 0; i < 6; ++i) core().addEvent(trip(Noon + i, "trip " + std::to_string(i)));
  files.appendError.clear();
  writerPass(Noon + 10);
  const auto lines = linesOf(events());
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_THAT(lines[1], HasSubstr(",1,vector-trip,7.2,50,trip 2,"));
  EXPECT_THAT(lines[5], HasSubstr(",5,log-gap,,,dropped 2 event rows from "
                                  "2026-12-24T12:00:00.000Z to 2026-12-24T12:00:00.001Z: "
                                  "Input/output error,"));
}

TEST_F(JournalCoreTest, WritesNoGapRowWhenNothingWasDropped) {
  openCore();
  files.appendError = "No space left on device";
  core().addEvent(trip(Noon));
  files.appendError.clear();
  writerPass(Noon + 3000);
  EXPECT_THAT(seqsOf(events()), ElementsAre("1"));
  EXPECT_FALSE(core().losses().any());
}

TEST_F(JournalCoreTest, TakesBackARowWrittenInPart) {
  openCore();
  files.shortWrite = 10;
  core().addEvent(trip(Noon));
  EXPECT_TRUE(core().failing());
  EXPECT_EQ(events(), EventsHeaderRow);  // the piece is gone again
  files.shortWrite.reset();
  writerPass(Noon + 3000);
  EXPECT_THAT(seqsOf(events()), ElementsAre("1"));
  EXPECT_EQ(linesOf(events()).size(), 2u);
}

TEST_F(JournalCoreTest, BeginsAgainAtOnceWhenItsFileIsRemoved) {
  openCore();
  core().addEvent(trip(Noon, "kept"));
  files.remove("events.csv");
  core().addEvent(trip(Noon + 1, "after the removal"));
  // The row that went into the nameless file goes into a new one at once,
  // and the numbers go on.
  EXPECT_FALSE(core().failing());
  EXPECT_THAT(seqsOf(events()), ElementsAre("2"));
  EXPECT_THAT(events(), StartsWith(EventsHeaderRow));
  EXPECT_THAT(events(), HasSubstr("after the removal"));
  writerPass(Noon + 1000);
  EXPECT_EQ(files.durable["events.csv"], events());
  EXPECT_TRUE(files.durableNames.count("events.csv"));
}

// A log rotation: events.csv is renamed (or removed) while the journal
// runs, and perhaps an empty file made in its place, as logrotate's
// `create` does. The rows before it stay in the old file, the rows after it
// go into the new one, none twice, seq going on.
struct Rotation {
  const char* name;
  bool rename;                       // renamed to events.csv.1, or removed
  bool emptyInPlace;                 // an empty events.csv made where it was
  bool lookBeforeRow;                // the writer looks before the next row comes
  std::vector<std::string> oldSeqs;  // in events.csv.1
  std::vector<std::string> newSeqs;  // in the new events.csv
};

class JournalRotationTest : public JournalCoreTest,
                            public ::testing::WithParamInterface<Rotation> {};

TEST_P(JournalRotationTest, GoesOnInANewFileWithNoRowLostOrTwice) {
  const Rotation& rotation = GetParam();
  openCore();
  core().addEvent(trip(Noon, "before"));
  writerPass(Noon + 100);
  if (rotation.rename) {
    files.rename("events.csv", "events.csv.1");
  } else {
    files.remove("events.csv");
  }
  if (rotation.emptyInPlace) files.files["events.csv"] = "";
  if (rotation.lookBeforeRow) core().followNames();
  core().addEvent(trip(Noon + 200, "after"));
  core().followNames();
  core().addEvent(trip(Noon + 1200, "later"));
  writerPass(Noon + 1300);
  EXPECT_FALSE(core().failing());
  if (rotation.rename) {
    EXPECT_THAT(files.files["events.csv.1"], StartsWith(EventsHeaderRow));
    EXPECT_EQ(seqsOf(files.files["events.csv.1"]), rotation.oldSeqs);
  }
  EXPECT_THAT(events(), StartsWith(EventsHeaderRow));
  EXPECT_EQ(seqsOf(events()), rotation.newSeqs);
  EXPECT_EQ(files.durable["events.csv"], events());
}

INSTANTIATE_TEST_SUITE_P(
    Rotations, JournalRotationTest,
    ::testing::Values(Rotation{"RenamedThenLookedAt", true, false, true, {"1"}, {"2", "3"}},
                      Rotation{"RenamedThenARow", true, false, false, {"1", "2"}, {"3"}},
                      Rotation{"RenamedAndCreatedEmpty", true, true, true, {"1"}, {"2", "3"}},
                      Rotation{
                          "RenamedAndCreatedEmptyThenARow", true, true, false, {"1", "2"}, {"3"}},
                      Rotation{"RemovedThenLookedAt", false, false, true, {}, {"2", "3"}},
                      Rotation{"RemovedThenARow", false, false, false, {}, {"2", "3"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(JournalCoreTest, BeginsANewValuesFileWhenItsFileIsRenamed) {
  openCore();
  core().addSample(values(Noon));
  writerPass(Noon + 1500);
  files.rename("values-2026-12-24.csv", "values-2026-12-24.csv.1");
  core().followNames();
  core().addSample(values(Noon + 2000, 49.5f));
  writerPass(Noon + 3500);
  EXPECT_EQ(linesOf(files.files["values-2026-12-24.csv.1"]).size(), 2u);
  const auto rows = linesOf(files.files["values-2026-12-24.csv"]);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0] + "\n", ValuesHeaderRow);
  EXPECT_THAT(rows[1], HasSubstr(",49.5,"));
}

TEST_F(JournalCoreTest, LooksAtItsFilesNamesOnlyWhenAskedOrAfterAFailedWrite) {
  openCore();
  for (int i = 0; i < 5; ++i) core().addEvent(trip(Noon + i));
  for (int i = 0; i < 20; ++i) core().addSample(values(Noon + i * 100));
  writerPass(Noon + 2500);
  EXPECT_EQ(files.nameChecks, 0);
  core().followNames();
  EXPECT_EQ(files.nameChecks, 2);  // events.csv and the values file
}

TEST_F(JournalCoreTest, CountsRowsOfAFailedSyncAsLost) {
  openCore();
  writerPass(Noon);
  core().addEvent(trip(Noon));
  files.syncError = "Input/output error";
  writerPass(Noon + 1);
  EXPECT_TRUE(core().failing());
  const LossReport losses = core().losses();
  EXPECT_EQ(losses.unconfirmed.events, 1u);
  EXPECT_TRUE(losses.any());
  EXPECT_EQ(describeLosses(losses), "1 event row was lost (Input/output error)");
}

TEST_F(JournalCoreTest, CountsWhatIsStillWaitingAtTheEnd) {
  openCore();
  files.appendError = "No space left on device";
  core().addEvent(trip(Noon));
  core().addSample(values(Noon + 10));
  core().closeAll();
  writerPass(Noon + 20);
  const LossReport losses = core().losses();
  EXPECT_EQ(losses.unwritten.events, 1u);
  EXPECT_EQ(losses.unwritten.values, 1u);
  EXPECT_EQ(describeLosses(losses),
            "1 event row and 1 value row were lost (No space left on device)");
}

TEST_F(JournalCoreTest, KeepsSyncedRowsThroughAPowerCut) {
  openCore();
  core().addEvent(trip(Noon, "synced"));
  writerPass(Noon);
  core().addEvent(trip(Noon + 1, "not synced"));
  files.cutPower();
  core_.reset();
  openCore();
  EXPECT_THAT(seqsOf(events()), ElementsAre("1"));
  core().addEvent(trip(Noon + 2, "next run"));
  EXPECT_THAT(seqsOf(events()), ElementsAre("1", "2"));
}

// -- seq across runs: the seq file --------------------------------------------------

class SeqAfterRotationTest : public JournalCoreTest, public ::testing::WithParamInterface<bool> {};

// A run ends, and events.csv is rotated away before the next (logrotate's
// `create` leaves an empty file, `nocreate` none): the next run goes on
// with the numbers.
TEST_P(SeqAfterRotationTest, GoesOnWithSeqInTheNextRun) {
  openCore();
  for (int i = 0; i < 3; ++i) core().addEvent(trip(Noon + i));
  writerPass(Noon + 10);
  core_.reset();
  files.rename("events.csv", "events.csv.1");
  if (GetParam()) files.files["events.csv"] = "";
  openCore();
  core().addEvent(trip(Noon + 20, "next run"));
  writerPass(Noon + 30);
  EXPECT_THAT(seqsOf(files.files["events.csv.1"]), ElementsAre("1", "2", "3"));
  EXPECT_THAT(seqsOf(events()), ElementsAre("4"));
  EXPECT_EQ(files.files["seq"], "4\n");
}

INSTANTIATE_TEST_SUITE_P(Rotations, SeqAfterRotationTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "Create" : "NoCreate";
                         });

struct SeqAtOpen {
  const char* name;
  std::optional<std::string> seqFile;    // none: no seq file
  std::optional<std::uint64_t> lastRow;  // the last row of events.csv; none: no events.csv
  std::uint64_t next;
};

class SeqAtOpenTest : public JournalCoreTest, public ::testing::WithParamInterface<SeqAtOpen> {};

// The next seq is one more than the greater of the seq file's and the last
// row's: a journal written before the seq file, one whose seq file was lost
// or spoilt, and one whose events.csv was rotated away all go on.
TEST_P(SeqAtOpenTest, GoesOnFromTheGreaterOfTheSeqFileAndTheLastRow) {
  const SeqAtOpen& c = GetParam();
  if (c.seqFile) files.files["seq"] = *c.seqFile;
  if (c.lastRow) {
    files.files["events.csv"] = EventsHeaderRow + "2026-12-24T07:29:09.123Z,1798097349123," +
                                std::to_string(*c.lastRow) + ",end,,,ended,synced,\n";
  }
  openCore();
  EXPECT_EQ(core().nextSeq(), c.next);
  // A seq file that holds no seq is passed over without a word, and
  // replaced with the first event rows.
  core().addEvent(trip(Noon));
  writerPass(Noon + 10);
  EXPECT_FALSE(core().failing());
  EXPECT_FALSE(core().losses().any());
  EXPECT_EQ(files.files["seq"], std::to_string(c.next) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeqAtOpenTest,
    ::testing::Values(SeqAtOpen{"NoSeqFileAsBeforeIt", std::nullopt, 41, 42},
                      SeqAtOpen{"SeqFileAheadOfARotatedFile", "57\n", 3, 58},
                      SeqAtOpen{"SeqFileWithoutEventsCsv", "57\n", std::nullopt, 58},
                      SeqAtOpen{"SeqFileBehindTheLastRow", "12\n", 41, 42},
                      SeqAtOpen{"Garbage", "x7\n", 41, 42},
                      SeqAtOpen{"TornWithoutLineEnd", "57", 41, 42},
                      SeqAtOpen{"TwoLines", "57\n58\n", 41, 42},
                      SeqAtOpen{"Negative", "-5\n", std::nullopt, 1},
                      SeqAtOpen{"TooLargeANumber", "99999999999999999999999\n", 41, 42},
                      SeqAtOpen{"TooLongAFile", std::string(100, '7') + "\n", 41, 42},
                      SeqAtOpen{"Empty", "", std::nullopt, 1}),
    [](const ::testing::TestParamInfo<SeqAtOpen>& param) { return param.param.name; });

TEST_F(JournalCoreTest, ReplacesTheSeqFileOnceAPassAfterTheRowsSync) {
  openCore();
  for (int i = 0; i < 5; ++i) core().addEvent(trip(Noon + i));
  EXPECT_EQ(files.replacements, 0);  // not while rows are written
  const int fileSyncs = files.fileSyncs;
  writerPass(Noon + 10);
  EXPECT_GT(files.fileSyncs, fileSyncs);
  EXPECT_EQ(files.replacements, 1);
  EXPECT_EQ(files.files["seq"], "5\n");
  writerPass(Noon + 20);  // nothing new: not again
  EXPECT_EQ(files.replacements, 1);
}

TEST_F(JournalCoreTest, TriesAFailedSeqFileAgainWithTheNextRowsAndLosesNoRow) {
  openCore();
  core().addEvent(trip(Noon));
  files.setReplaceError("No space left on device");
  writerPass(Noon + 10);
  EXPECT_EQ(files.replacements, 1);
  writerPass(Noon + 20);  // no new row: no new try
  EXPECT_EQ(files.replacements, 1);
  EXPECT_FALSE(core().failing());
  EXPECT_FALSE(core().losses().any());
  EXPECT_EQ(files.files.count("seq"), 0u);
  files.setReplaceError("");
  core().addEvent(trip(Noon + 30));
  writerPass(Noon + 40);
  EXPECT_EQ(files.files["seq"], "2\n");
}

}  // namespace
}  // namespace rocof
