// The text of a record's two files, line by line, and what names them.

#include "records/record_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/comtrade_reader.h"

namespace rocof {
namespace {

using ::testing::ElementsAre;

constexpr std::int64_t TripMs = 772207407500;  // 1994-06-21T14:03:27.500Z

// A vector-shift trip at 14:03:27.500 whose report comes 20 ms later, with a
// second of reports before it and a R.O.C.O.F. trip two reports on.
DisturbanceRecord knownTrip() {
  DisturbanceRecord record;
  record.name = recordName(TripMs, RecordTrigger::VectorShift);
  record.triggerUnixMs = TripMs;
  record.clock = ClockState{true, 4000, 0, 120};
  const auto sample = [&](std::int64_t ms, MeasurementSet values, bool vector = false,
                          bool rocof = false) {
    record.samples.push_back({ms, values, vector, rocof});
  };
  sample(TripMs - 1000, {50.0f, 8.0f, 0.0f, 0.5f, 0.05f, 0.0f});
  sample(TripMs - 936, {49.9975f, 8.0f, 0.0f, 0.5f, 0.1f, 0.0f});
  sample(TripMs + 20, {49.99625f, 8.0f, 10.097242f, 0.5f, 0.15f, 0.0f}, true);
  sample(TripMs + 84, {49.8f, 8.0f, 10.097242f, 0.5f, 0.8f, 0.8f}, false, true);
  sample(TripMs + 148, {49.7f, 8.0f, 0.0f, 0.5f, 0.75f, 0.8f});
  sample(TripMs + 212, {49.85f, 8.0f, 0.0f, 0.5f, 0.2f, 0.0f});
  return record;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::string problem;
  auto lines = testing::crlfLines(text, problem);
  EXPECT_EQ(problem, "");
  return lines;
}

TEST(RecordText, TheConfigurationOfAKnownTripLineByLine) {
  EXPECT_THAT(linesOf(configurationText(knownTrip(), {"feeder-7", "rocof-viewer 0.1.0"})),
              ElementsAre("feeder-7,rocof-viewer 0.1.0,2013", "8,6A,2D",
                          "1,Frequency,,,Hz,0.001,0,0,49700,50000,1,1,P",
                          "2,Vector shift limit,,,deg,0.01,0,0,800,800,1,1,P",
                          "3,Vector shift tripped,,,deg,0.01,0,0,0,1010,1,1,P",
                          "4,ROCOF limit,,,Hz/s,0.05,0,0,10,10,1,1,P",
                          "5,ROCOF present,,,Hz/s,0.05,0,0,1,16,1,1,P",
                          "6,ROCOF tripped,,,Hz/s,0.05,0,0,0,16,1,1,P", "1,Vector trip,,,0",
                          "2,ROCOF trip,,,0", "50", "0", "0,6", "21/06/1994,14:03:26.500000",
                          "21/06/1994,14:03:27.500000", "ASCII", "1", "0,+2", "8,0"));
}

TEST(RecordText, TheDataRowsCarryTimesCodesAndTheTripsWhileTheyHold) {
  EXPECT_THAT(linesOf(dataText(knownTrip())),
              ElementsAre("1,0,50000,800,0,10,1,0,0,0",             //
                          "2,64000,49998,800,0,10,2,0,0,0",         // 49.9975 rounds up
                          "3,1020000,49996,800,1010,10,3,0,1,0",    // the vector trip's report
                          "4,1084000,49800,800,1010,10,16,16,1,1",  // the R.O.C.O.F. trip's
                          "5,1148000,49700,800,0,10,15,16,0,1",     // the vector trip is over
                          "6,1212000,49850,800,0,10,4,0,0,0"));
}

TEST(RecordText, SampleTimesAscendWhenTheClockStepsBack) {
  DisturbanceRecord record = knownTrip();
  record.samples[3].unixMs = TripMs - 5000;  // the clock stepped back 5 s
  record.samples[4].unixMs = TripMs - 4936;
  std::string problem;
  const auto cfg = testing::readConfiguration(configurationText(record, {"r", "d"}), problem);
  const auto samples = testing::readData(dataText(record), cfg, problem);
  ASSERT_EQ(problem, "");
  ASSERT_EQ(samples.size(), 6u);
  for (std::size_t i = 1; i < samples.size(); ++i) {
    EXPECT_GT(samples[i].micros, samples[i - 1].micros) << "sample " << i + 1;
  }
  EXPECT_EQ(samples[3].micros, 1020001);
  EXPECT_EQ(samples[4].micros, 1020002);
  EXPECT_EQ(samples[5].micros, 1212000);  // caught up
}

TEST(RecordText, AValueThatDoesNotFitIsTheMissingCode) {
  DisturbanceRecord record = knownTrip();
  record.samples.resize(1);
  record.samples[0].values = {std::numeric_limits<Real>::infinity(),  1e7f,    999.99f,
                              std::numeric_limits<Real>::quiet_NaN(), 5000.0f, 4999.9f};
  EXPECT_THAT(linesOf(dataText(record)),
              ElementsAre("1,0,99999,99999,99999,99999,99999,99998,0,0"));
  // A channel without one value that fits has no range.
  EXPECT_THAT(linesOf(configurationText(record, {"r", "d"}))[2],
              "1,Frequency,,,Hz,0.001,0,0,0,0,1,1,P");
}

TEST(RecordText, NamesAndStamps) {
  struct Case {
    std::int64_t unixMs;
    RecordTrigger kind;
    const char* name;
    const char* stamp;
  };
  for (const Case& c : {
           Case{TripMs, RecordTrigger::VectorShift, "19940621T140327.500Z-vector",
                "21/06/1994,14:03:27.500000"},
           Case{1798269117696, RecordTrigger::Rocof, "20261226T071157.696Z-rocof",
                "26/12/2026,07:11:57.696000"},
           Case{951782400000, RecordTrigger::Rocof, "20000229T000000.000Z-rocof",
                "29/02/2000,00:00:00.000000"},
           Case{-1, RecordTrigger::VectorShift, "19691231T235959.999Z-vector",
                "31/12/1969,23:59:59.999000"},
       }) {
    EXPECT_EQ(recordName(c.unixMs, c.kind), c.name);
    EXPECT_EQ(recordStamp(c.unixMs), c.stamp);
  }
}

TEST(RecordText, TheNominalFrequencyIsTheNearerOfFiftyAndSixty) {
  struct Case {
    std::vector<Real> frequencies;
    int nominal;
  };
  for (const Case& c :
       {Case{{}, 50}, Case{{0, 0}, 50}, Case{{49.8f, 50.1f}, 50}, Case{{59.9f, 60.2f}, 60},
        Case{{54.9f, 55.0f}, 50}, Case{{55.2f, 0}, 60}, Case{{99.0f, 51.0f}, 60}}) {
    DisturbanceRecord record;
    for (const Real f : c.frequencies) record.samples.push_back({0, {f, 0, 0, 0, 0, 0}});
    EXPECT_EQ(nominalFrequency(record), c.nominal) << ::testing::PrintToString(c.frequencies);
  }
}

TEST(RecordText, TheLocalCodeAsTheFormatWritesOffsets) {
  struct Case {
    int minutes;
    const char* code;
  };
  for (const Case& c : {Case{0, "0"}, Case{60, "+1"}, Case{-300, "-5"}, Case{-330, "-5h30"},
                        Case{345, "+5h45"}, Case{780, "+13"}, Case{-570, "-9h30"}}) {
    EXPECT_EQ(localCodeText(c.minutes), c.code) << c.minutes;
  }
}

}  // namespace
}  // namespace rocof
