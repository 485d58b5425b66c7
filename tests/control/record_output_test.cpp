// The records of a whole run, read back with a reader of the format's own
// layout and held against the journal of the same run.

#include "control/record_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "control/event_stage.h"
#include "control/journal_output.h"
#include "records/comtrade_reader.h"
#include "support/memory_journal_files.h"
#include "support/memory_record_files.h"
#include "support/recorded_run.h"

namespace rocof {
namespace {

using testing::MemoryJournalFiles;
using testing::MemoryRecordFiles;
using testing::RecordedRun;
using testing::reportWindow;

constexpr std::int64_t Pace = 64;

// The instant of the run, moved by the script and read by the journal's
// writer thread too.
class SteppedClock final : public Clock {
 public:
  LocalTime now() override { return {1994, 6, 21, 14, 3, 27}; }
  std::int64_t unixMilliseconds() override { return unixMs.load(); }
  bool synchronized() override { return true; }
  void waitTick() override {}
  std::atomic<std::int64_t> unixMs{772207407000};
};

// 60 reports 64 ms apart, the clock moving before each: a vector-shift trip
// at the 21st (its count is left by the 20th), a R.O.C.O.F. trip at the
// 26th, which extends the same record, and a vector-shift trip at the 50th,
// after the first record's window: a second record.
void scriptRun(RecordedRun& run, SteppedClock& clock) {
  for (int i = 1; i <= 60; ++i) {
    const bool vector = i == 20 || i == 21 || i == 49 || i == 50;
    const bool rocof = i >= 26 && i <= 28;
    const std::string window = reportWindow(vector ? "9920" : "0000", rocof ? "0007" : "0000");
    run.device.then([&clock, window](ReceiveQueue& queue) {
      clock.unixMs += Pace;
      for (const char c : window) queue.receive(static_cast<std::uint8_t>(c), false);
    });
  }
}

std::vector<std::vector<std::string>> csvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) rows.push_back(testing::splitFields(line));
  return rows;
}

struct RecordedWithRecords {
  RecordedRun run{stage};
  SteppedClock clock;
  MemoryJournalFiles journalFiles;
  Journal journal{journalFiles, clock, JournalSettings{0, 4096, 1000, 60000}};
  JournalOutput journalOutput{journal};
  MemoryRecordFiles recordFiles;
  RecordStore store{recordFiles, {"feeder-7", "rocof-viewer 9.9"}};
  FixedClockCondition condition;
  RecordOutput records{store, clock, condition, {1, 1}};
  EventStage stage{clock, "rocof-viewer 9.9", JournalSettings{0, 4096, 1000, 60000}};

  RecordedWithRecords() {
    stage.nameRecordsWith(records);
    stage.add(records);
    stage.keepEventsIn(journalOutput);
  }
  void runAll() {
    ASSERT_EQ(journal.open().text(), "");
    ASSERT_EQ(store.open().problem(), "");
    scriptRun(run, clock);
    run.program.run();
    EXPECT_FALSE(store.finish().any());
    EXPECT_FALSE(journal.finish().any());
  }
};

TEST(RecordOutput, EachRecordReadsBackAndAgreesWithTheJournal) {
  RecordedWithRecords recorded;
  recorded.runAll();
  const auto events = csvRows(recorded.journalFiles.durable["events.csv"]);
  std::vector<std::vector<std::string>> trips;
  for (const auto& row : events) {
    if (row.size() > 3 && (row[3] == "vector-trip" || row[3] == "rocof-trip")) trips.push_back(row);
  }
  ASSERT_EQ(trips.size(), 3u);
  const auto values = csvRows(recorded.journalFiles.durable["values-1994-06-21.csv"]);

  const std::vector<std::string> names = {
      recordName(std::stoll(trips[0][1]), RecordTrigger::VectorShift),
      recordName(std::stoll(trips[2][1]), RecordTrigger::VectorShift)};
  ASSERT_EQ(recorded.recordFiles.stored.size(), 4u);
  // Each trip's row names its record: the second trip's is the first's.
  ASSERT_EQ(events[0].size(), 9u);
  EXPECT_EQ(events[0][8], "record");
  EXPECT_EQ(trips[0][8], names[0]);
  EXPECT_EQ(trips[1][8], names[0]);
  EXPECT_EQ(trips[2][8], names[1]);
  for (std::size_t r = 0; r < names.size(); ++r) {
    SCOPED_TRACE(names[r]);
    std::string problem;
    const auto cfg =
        testing::readConfiguration(recorded.recordFiles.stored[names[r] + ".cfg"], problem);
    ASSERT_EQ(problem, "");
    EXPECT_EQ(cfg.station, "feeder-7");
    EXPECT_EQ(cfg.device, "rocof-viewer 9.9");
    EXPECT_EQ(cfg.revision, 2013);
    EXPECT_EQ(cfg.total, 8);
    EXPECT_EQ(cfg.analogCount, 6);
    EXPECT_EQ(cfg.statusCount, 2);
    const std::vector<std::string> ids = {
        "Frequency",   "Vector shift limit", "Vector shift tripped",
        "ROCOF limit", "ROCOF present",      "ROCOF tripped"};
    const std::vector<std::string> units = {"Hz", "deg", "deg", "Hz/s", "Hz/s", "Hz/s"};
    const std::vector<double> scales = {0.001, 0.01, 0.01, 0.05, 0.05, 0.05};
    for (int c = 0; c < 6; ++c) {
      const auto& channel = cfg.analogs[static_cast<std::size_t>(c)];
      EXPECT_EQ(channel.index, c + 1);
      EXPECT_EQ(channel.id, ids[static_cast<std::size_t>(c)]);
      EXPECT_EQ(channel.unit, units[static_cast<std::size_t>(c)]);
      EXPECT_EQ(channel.a, scales[static_cast<std::size_t>(c)]);
      EXPECT_EQ(channel.b, 0);
      EXPECT_EQ(channel.skew, 0);
      EXPECT_LE(channel.min, channel.max);
      EXPECT_EQ(channel.ps, "P");
    }
    EXPECT_EQ(cfg.statuses[0].id, "Vector trip");
    EXPECT_EQ(cfg.statuses[1].id, "ROCOF trip");
    EXPECT_EQ(cfg.statuses[1].index, 2);
    EXPECT_EQ(cfg.lineFrequency, 50);
    EXPECT_EQ(cfg.rates, 0);
    EXPECT_EQ(cfg.fileType, "ASCII");
    EXPECT_EQ(cfg.timeMultiplier, 1);
    EXPECT_EQ(cfg.timeCode, "0");
    EXPECT_EQ(cfg.localCode, "0");
    EXPECT_EQ(cfg.timeQuality, "F");
    EXPECT_EQ(cfg.leapSecond, 0);

    const auto samples =
        testing::readData(recorded.recordFiles.stored[names[r] + ".dat"], cfg, problem);
    ASSERT_EQ(problem, "");
    ASSERT_EQ(static_cast<std::int64_t>(samples.size()), cfg.endSample);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      EXPECT_EQ(samples[i].number, static_cast<std::int64_t>(i + 1));
      if (i > 0) {
        EXPECT_GT(samples[i].micros, samples[i - 1].micros);
      }
      for (int c = 0; c < 6; ++c) {
        EXPECT_GE(samples[i].analogs[static_cast<std::size_t>(c)],
                  cfg.analogs[static_cast<std::size_t>(c)].min);
        EXPECT_LE(samples[i].analogs[static_cast<std::size_t>(c)],
                  cfg.analogs[static_cast<std::size_t>(c)].max);
      }
    }
    const auto& trip = trips[r == 0 ? 0 : 2];
    const std::int64_t tripMicros = std::stoll(trip[1]) * 1000;
    EXPECT_LE(std::llabs(cfg.trigger.unixMicros - tripMicros), 1000);
    // The trigger's sample: the first whose time is not before the trip.
    std::size_t at = 0;
    while (at < samples.size() && cfg.first.unixMicros + samples[at].micros < tripMicros) ++at;
    ASSERT_LT(at, samples.size());
    ASSERT_GT(at, 0u);
    EXPECT_EQ(samples[at].statuses[0], 1);
    EXPECT_EQ(samples[at - 1].statuses[0], 0);
    EXPECT_NEAR(static_cast<double>(samples[at].analogs[0]) * cfg.analogs[0].a, std::stod(trip[5]),
                0.0005);
    EXPECT_NEAR(static_cast<double>(samples[at].analogs[2]) * cfg.analogs[2].a, std::stod(trip[4]),
                0.005);
    // Each sample is a report the journal kept, value for value.
    for (const auto& sample : samples) {
      const std::int64_t ms = (cfg.first.unixMicros + sample.micros) / 1000;
      const auto row = std::find_if(values.begin(), values.end(), [&](const auto& v) {
        return v.size() > 1 && v[1] == std::to_string(ms);
      });
      ASSERT_NE(row, values.end()) << ms;
      for (int c = 0; c < 6; ++c) {
        EXPECT_NEAR(static_cast<double>(sample.analogs[static_cast<std::size_t>(c)]) *
                        cfg.analogs[static_cast<std::size_t>(c)].a,
                    std::stod((*row)[static_cast<std::size_t>(2 + c)]), 0.005);
      }
    }
  }
  // The R.O.C.O.F. trip 5 reports after the first went into the first record.
  std::string problem;
  const auto cfg =
      testing::readConfiguration(recorded.recordFiles.stored[names[0] + ".cfg"], problem);
  const auto samples =
      testing::readData(recorded.recordFiles.stored[names[0] + ".dat"], cfg, problem);
  int rises = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (samples[i].statuses[1] == 1 && samples[i - 1].statuses[1] == 0) ++rises;
  }
  EXPECT_EQ(rises, 1);
  // From 1 s before the first trip to 1 s after the second, in whole reports.
  EXPECT_LE(samples.back().micros, (2000 + 5 * Pace) * 1000);
  EXPECT_GT(samples.back().micros, (2000 + 3 * Pace) * 1000);
}

TEST(RecordOutput, ChangesNothingOnTheScreen) {
  RecordedRun plain(Recorder::none());
  SteppedClock clock;
  scriptRun(plain, clock);
  plain.program.run();
  RecordedWithRecords recorded;
  recorded.runAll();
  EXPECT_EQ(recorded.run.terminal.shows, plain.terminal.shows);
}

}  // namespace
}  // namespace rocof
