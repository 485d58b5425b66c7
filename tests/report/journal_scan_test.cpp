#include "report/journal_scan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rocof {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// A journal's folder in memory, read in small pieces so that rows are cut
// across them as a real file's are.
class MemoryJournal final : public JournalSource {
 public:
  std::map<std::string, std::string> files;

  std::string fileNames(std::vector<std::string>& names) override {
    for (const auto& [name, text] : files) names.push_back(name);
    return {};
  }
  std::string read(const std::string& name, const PieceTaker& taker) override {
    const auto found = files.find(name);
    if (found == files.end()) return "no such file";
    const std::string& text = found->second;
    for (std::size_t at = 0; at < text.size(); at += 7) {
      taker(std::string_view(text).substr(at, 7));
    }
    return {};
  }
};

const std::string EventsHeader = "time_utc,unix_ms,seq,event,value,frequency_hz,message,clock\n";
const std::string ValuesHeader =
    "time_utc,unix_ms,frequency_hz,vector_limit_deg,vector_tripped_deg,rocof_limit_hz_s,"
    "rocof_present_hz_s,rocof_tripped_hz_s\n";
// 2026-12-22T18:00:00Z; the rows' time_utc is not read, so the tests leave
// it empty.
constexpr std::int64_t T0 = 1797962400000;

std::string event(std::int64_t seconds, int seq, const std::string& kind, const std::string& rest) {
  return "," + std::to_string(T0 + seconds * 1000) + "," + std::to_string(seq) + "," + kind + "," +
         rest + "\n";
}

std::string value(std::int64_t seconds, double frequency, double rocof = 0) {
  char row[160];
  std::snprintf(row, sizeof row, ",%lld,%g,8,0,0.5,%g,0\n",
                static_cast<long long>(T0 + seconds * 1000), frequency, rocof);
  return row;
}

// Two runs: the first ends early; the second has a trip of each kind, the
// port lost for a while, and a burst of line errors.
MemoryJournal twoRuns() {
  MemoryJournal journal;
  journal.files["events.csv"] =
      EventsHeader + event(0, 1, "start", ",,rocof-viewer 0.1.0 listening on /dev/ttyS0,synced") +
      event(5, 2, "end", ",,ended by the break key (Ctrl+C),synced") +
      event(100, 3, "start", ",,rocof-viewer 0.1.0 listening on /dev/ttyUSB0,synced") +
      event(102, 4, "vector-trip",
            "10.097242,49.99625,Vector Trip of  10.10 Degrees at 18:01:42 on 12-22-2026,synced") +
      event(106, 5, "rocof-trip",
            "0.8,49.75,R.O.C.O.F. Trip of 0.80 Hz/second at 18:01:46 on 12-22-2026,unsynced") +
      event(107, 6, "port-lost", ",,serial device /dev/ttyUSB0 went away,unsynced") +
      event(110, 7, "port-back", ",,serial device /dev/ttyUSB0 is back,synced") +
      event(111, 8, "line-error",
            ",,\"3 line errors (framing errors, overruns or breaks), the last at x\",synced") +
      event(120, 9, "end", ",,ended by the break key (Ctrl+C),synced");
  std::string values = ValuesHeader;
  for (int s = 0; s <= 5; ++s) values += value(s, 45);  // the first run: not in the period
  // 50 Hz, then 49.4 (outside the band) for 3 s, a R.O.C.O.F. of -0.9.
  for (int s = 100; s <= 103; ++s) values += value(s, 50);
  values += value(104, 49.4, -0.9);
  values += value(105, 49.4, -0.3);
  values += value(106, 49.4, 0.2);
  values += value(107, 50.2);
  // Port lost from 107 (after its value) to 110: no values, and the line is
  // broken.
  for (int s = 111; s <= 120; ++s) values += value(s, 50.1);
  journal.files["values-2026-12-22.csv"] = values;
  return journal;
}

ScanRequest request() {
  ScanRequest request;
  request.folder = "/var/log/rocof";
  request.nowMs = T0 + 3600000;
  return request;
}

TEST(JournalScan, TakesTheLastRunWithItsTripsEventsAndFigures) {
  MemoryJournal journal = twoRuns();
  ReportData data;
  ASSERT_EQ(scanJournal(journal, request(), data), "");
  EXPECT_EQ(data.fromMs, T0 + 100000);
  EXPECT_EQ(data.toMs, T0 + 120000);
  EXPECT_EQ(data.relayId, "ttyUSB0");
  EXPECT_EQ(data.ports, (std::vector<std::string>{"/dev/ttyUSB0"}));
  ASSERT_EQ(data.runs.size(), 1u);
  EXPECT_EQ(data.runs[0].version, "rocof-viewer 0.1.0");
  EXPECT_EQ(data.runs[0].ending, "ended by the break key (Ctrl+C)");

  ASSERT_EQ(data.trips.size(), 2u);
  EXPECT_EQ(data.trips[0].event, "vector-trip");
  EXPECT_EQ(data.trips[0].seq, 4u);
  EXPECT_EQ(data.trips[0].value, 10.097242);
  EXPECT_EQ(data.trips[0].frequency, 49.99625);
  EXPECT_EQ(data.trips[0].message, "Vector Trip of  10.10 Degrees at 18:01:42 on 12-22-2026");
  EXPECT_EQ(data.trips[1].event, "rocof-trip");
  ASSERT_EQ(data.lineEvents.size(), 3u);
  EXPECT_EQ(data.lineEvents[2].message,
            "3 line errors (framing errors, overruns or breaks), the last at x");

  // The clock was out of step from the R.O.C.O.F. trip to the port's return.
  ASSERT_EQ(data.unsynced.size(), 1u);
  EXPECT_EQ(data.unsynced[0].fromMs, T0 + 106000);
  EXPECT_EQ(data.unsynced[0].toMs, T0 + 110000);
  EXPECT_FALSE(data.unsynced[0].open);

  const SummaryFigures& figures = data.summary;
  EXPECT_EQ(figures.count(), 18u);
  EXPECT_DOUBLE_EQ(figures.leastFrequency(), 49.4);
  EXPECT_EQ(figures.leastFrequencyMs(), T0 + 104000);
  EXPECT_DOUBLE_EQ(figures.greatestFrequency(), 50.2);
  EXPECT_DOUBLE_EQ(figures.meanFrequency(), (4 * 50 + 3 * 49.4 + 50.2 + 10 * 50.1) / 18);
  EXPECT_EQ(figures.nominalFrequency(), 50);
  // 49.4 from 104 to 107; the gap of the lost port counts for nothing.
  EXPECT_EQ(figures.outsideBandMs(), 3000);
  EXPECT_EQ(figures.coveredMs(), 7000 + 9000);
  EXPECT_DOUBLE_EQ(figures.largestRocof(), -0.9);
  EXPECT_EQ(figures.largestRocofMs(), T0 + 104000);
  EXPECT_EQ(figures.trips().at("vector-trip"), 1u);
  EXPECT_EQ(figures.trips().at("rocof-trip"), 1u);
  EXPECT_TRUE(data.notes.empty()) << data.notes.front();
}

TEST(JournalScan, BreaksThePlotsWhereThePortWasLost) {
  MemoryJournal journal = twoRuns();
  ReportData data;
  ASSERT_EQ(scanJournal(journal, request(), data), "");
  const auto& columns = data.frequency.columns();
  const auto at = [&](int seconds) {
    return columns[static_cast<std::size_t>(data.frequency.columnOf(T0 + seconds * 1000))];
  };
  EXPECT_FALSE(at(100).joinsPrevious);
  EXPECT_TRUE(at(107).joinsPrevious);
  EXPECT_FALSE(at(111).joinsPrevious);
  EXPECT_TRUE(at(112).joinsPrevious);
}

TEST(JournalScan, TakesAGivenPeriodAcrossRuns) {
  MemoryJournal journal = twoRuns();
  ScanRequest asked = request();
  asked.fromMs = T0;
  asked.toMs = T0 + 103000;
  asked.relayId = "feeder-7";
  ReportData data;
  ASSERT_EQ(scanJournal(journal, asked, data), "");
  EXPECT_EQ(data.relayId, "feeder-7");
  EXPECT_EQ(data.runs.size(), 2u);
  EXPECT_EQ(data.ports, (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyUSB0"}));
  EXPECT_EQ(data.trips.size(), 1u);
  EXPECT_EQ(data.summary.count(), 6u + 4u);
  EXPECT_DOUBLE_EQ(data.summary.leastFrequency(), 45);
  EXPECT_EQ(data.summary.outsideBandMs(), 5000);
}

TEST(JournalScan, ReadsTheRecordColumnWhenTheRowsHaveIt) {
  MemoryJournal journal;
  journal.files["events.csv"] =
      "time_utc,unix_ms,seq,event,value,frequency_hz,message,clock,record\n" +
      event(0, 1, "start", ",,rocof-viewer 0.1.0 listening on rfc2217://relay-box:7002,synced,") +
      event(2, 2, "vector-trip", "10.1,50,Vector Trip,synced,20261222T180002.000Z-vector.cfg") +
      event(3, 3, "rocof-trip", "0.8,49.8,R.O.C.O.F. Trip,synced,");
  ReportData data;
  ASSERT_EQ(scanJournal(journal, request(), data), "");
  EXPECT_EQ(data.relayId, "relay-box");
  ASSERT_EQ(data.trips.size(), 2u);
  EXPECT_EQ(data.trips[0].record, "20261222T180002.000Z-vector.cfg");
  EXPECT_EQ(data.trips[1].record, "");
  EXPECT_THAT(data.notes, Contains(HasSubstr("has no end row")));
  EXPECT_EQ(data.runs.back().ending, "no end row yet: the run may still be going");
}

TEST(JournalScan, RefusesWhatIsNotAJournal) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"an empty folder", {}, "/var/log/rocof is not a journal"},
      {"other files only", {{"notes.txt", "hello\n"}}, "/var/log/rocof is not a journal"},
      {"another file named events.csv",
       {{"events.csv", "name,address\nbob,here\n"}},
       "events.csv is not the events file of a journal: no 'unix_ms' column"},
      {"a binary events.csv",
       {{"events.csv", std::string("\x7f"
                                   "ELF\x02\x01\x01\x00",
                                   8)}},
       "events.csv is not the events file of a journal"},
      {"empty files", {{"events.csv", ""}, {"values-2026-12-22.csv", ""}}, "holds no rows"},
      {"headers only",
       {{"events.csv", EventsHeader}, {"values-2026-12-22.csv", ValuesHeader}},
       "holds no rows"},
  };
  for (const Case& c : cases) {
    MemoryJournal journal;
    journal.files = c.files;
    ReportData data;
    EXPECT_THAT(scanJournal(journal, request(), data), HasSubstr(c.problem)) << c.what;
  }
}

TEST(JournalScan, RefusesAPeriodThatHoldsNoRowsAndTakesOneThatHoldsAny) {
  struct Case {
    const char* what;
    std::optional<std::int64_t> fromSeconds;
    std::optional<std::int64_t> toSeconds;
    std::string problem;  // empty: a report is made
  };
  const std::vector<Case> cases = {
      {"from a day ahead", 86400, std::nullopt,
       "the period from 2026-12-23T18:00:00.000Z on holds no rows of the journal in "
       "/var/log/rocof"},
      {"between the two runs", 6, 99,
       "the period from 2026-12-22T18:00:06.000Z to 2026-12-22T18:01:39.000Z holds no rows of "
       "the journal in /var/log/rocof"},
      {"up to before the first row", std::nullopt, -60,
       "the period up to 2026-12-22T17:59:00.000Z holds no rows of the journal in "
       "/var/log/rocof"},
      {"the port's return alone", 108, 110, ""},
      {"values alone", 1, 4, ""},
  };
  for (const Case& c : cases) {
    MemoryJournal journal = twoRuns();
    ScanRequest asked = request();
    if (c.fromSeconds) asked.fromMs = T0 + *c.fromSeconds * 1000;
    if (c.toSeconds) asked.toMs = T0 + *c.toSeconds * 1000;
    ReportData data;
    EXPECT_EQ(scanJournal(journal, asked, data), c.problem) << c.what;
  }
}

TEST(JournalScan, SaysWhatItLeftOutOfAJournalWithFaults) {
  MemoryJournal journal = twoRuns();
  std::string& events = journal.files["events.csv"];
  // A row stamped a day ahead, and a torn last row.
  events += event(86400, 10, "vector-trip", "9,50,Vector Trip from the future,synced");
  events += ",17979624";
  std::string& values = journal.files["values-2026-12-22.csv"];
  values += value(115, 48);       // earlier than the row before
  values += "not,a,row\n";        // unreadable
  values += value(86400, 50);     // in the future
  values += ",1797962521000,50";  // torn
  // A day without values between two with them.
  journal.files["values-2026-12-20.csv"] = ValuesHeader + value(-2 * 86400, 50);
  journal.files["values-2026-12-19.csv"] = "this is not a values file\n";
  ScanRequest asked = request();
  asked.fromMs = T0 - 4 * 86400000LL;
  ReportData data;
  ASSERT_EQ(scanJournal(journal, asked, data), "");
  const std::vector<std::string> expected = {
      "The last row of events.csv is incomplete",
      "1 row of events.csv stamped in the future (a wrong clock) is left out.",
      "No values file for 1 day: 2026-12-21.",
      "values-2026-12-19.csv is not a values file (no 'unix_ms' column) and is left out.",
      "The last row of values-2026-12-22.csv is incomplete",
      "1 row of the values files could not be read and is left out.",
      "1 row of the values files stamped in the future (a wrong clock) is left out.",
      "1 value row came earlier than the row before (the clock was set back) and is left out",
  };
  for (const std::string& note : expected) EXPECT_THAT(data.notes, Contains(HasSubstr(note)));
  EXPECT_EQ(data.trips.size(), 2u);
  EXPECT_DOUBLE_EQ(data.summary.leastFrequency(), 45);  // not 48
}

// The start row names the relay after " as "; an older journal's start row
// has no such part, and the relay is named after its port. The last run
// names the relay, and the runs keep their ports without the name.
TEST(JournalScan, TheRelayIsNamedByItsStartRowOrElseAfterItsPort) {
  struct Case {
    const char* name;
    std::vector<std::string> starts;  // the messages of the start rows, in order
    const char* relay;
    const char* lastPort;
  };
  const std::string Viewer = "rocof-viewer 0.1.0 listening on ";
  for (const Case& c : {
           Case{"named", {Viewer + "/dev/pts/19 as site-x1"}, "site-x1", "/dev/pts/19"},
           Case{"older", {Viewer + "/dev/pts/19"}, "19", "/dev/pts/19"},
           Case{"network",
                {Viewer + "tcp://[::1]:7002 as feeder.7"},
                "feeder.7",
                "tcp://[::1]:7002"},
           Case{"demo",
                {Viewer + "demo relay on /dev/pts/6 as demo-2"},
                "demo-2",
                "demo relay on /dev/pts/6"},
           Case{"renamed",
                {Viewer + "/dev/ttyS0 as old", Viewer + "/dev/ttyS0 as new"},
                "new",
                "/dev/ttyS0"},
           Case{"after an older run",
                {Viewer + "/dev/ttyS0", Viewer + "/dev/ttyS1 as site-x1"},
                "site-x1",
                "/dev/ttyS1"},
           Case{"nothing after as", {Viewer + "/dev/ttyS0 as "}, "ttyS0 as ", "/dev/ttyS0 as "},
       }) {
    MemoryJournal journal;
    std::string& events = journal.files["events.csv"];
    events = EventsHeader;
    int seq = 0;
    for (const std::string& start : c.starts) {
      events += event(seq, seq + 1, "start", ",," + start + ",synced");
      ++seq;
    }
    ReportData data;
    ASSERT_EQ(scanJournal(journal, request(), data), "") << c.name;
    EXPECT_EQ(data.relayId, c.relay) << c.name;
    ASSERT_FALSE(data.runs.empty()) << c.name;
    EXPECT_EQ(data.runs.back().port, c.lastPort) << c.name;
    EXPECT_EQ(data.runs.back().version, "rocof-viewer 0.1.0") << c.name;
  }
}

TEST(JournalScan, TheRelayIsNamedAfterItsPort) {
  struct Case {
    const char* port;
    const char* relay;
  };
  for (const Case& c :
       {Case{"/dev/ttyUSB0", "ttyUSB0"},
        Case{"/dev/serial/by-id/usb-FTDI-port0/", "usb-FTDI-port0"},
        Case{"rfc2217://relay.site12:7001?ign_modem", "relay.site12"},
        Case{"tcp://[::1]:7002", "::1"}, Case{"replay of captures/site.cap", "site.cap"},
        Case{"demo relay on /dev/pts/6", "demo"}, Case{"", "relay"}}) {
    EXPECT_EQ(relayNameOfPort(c.port), c.relay) << c.port;
  }
}

}  // namespace
}  // namespace rocof
