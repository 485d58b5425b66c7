#include "journal/journal_rows.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/bit_patterns.h"

namespace rocof {
namespace {

using testing::single;

TEST(EventRowText, HoldsTheColumnsOfOneEvent) {
  const EventRow trip{1798097349123,
                      EventKind::VectorTrip,
                      single(0x4121999Au),
                      49.678f,
                      "Vector Trip of  10.10 Degrees at 07:29:09 on 12-24-2026",
                      true};
  EXPECT_EQ(eventRowText(trip, 42),
            "2026-12-24T07:29:09.123Z,1798097349123,42,vector-trip,10.1,49.678,"
            "Vector Trip of  10.10 Degrees at 07:29:09 on 12-24-2026,synced,\n");
  // The record column comes last, so that a reader of the older columns
  // finds each where it was.
  EventRow recorded = trip;
  recorded.record = "20261224T072909.123Z-vector";
  EXPECT_EQ(eventRowText(recorded, 42),
            "2026-12-24T07:29:09.123Z,1798097349123,42,vector-trip,10.1,49.678,"
            "Vector Trip of  10.10 Degrees at 07:29:09 on 12-24-2026,synced,"
            "20261224T072909.123Z-vector\n");

  const EventRow start{0,
                       EventKind::Start,
                       std::nullopt,
                       std::nullopt,
                       "rocof-viewer 0.1.0 listening on /dev/ttyUSB0, 9600 baud",
                       false};
  EXPECT_EQ(eventRowText(start, 1),
            "1970-01-01T00:00:00.000Z,0,1,start,,,"
            "\"rocof-viewer 0.1.0 listening on /dev/ttyUSB0, 9600 baud\",unsynced,\n");
}

// Every kind with the word the journal writes for it.
const std::vector<std::pair<EventKind, std::string>> EveryEventName = {
    {EventKind::Start, "start"},          {EventKind::VectorTrip, "vector-trip"},
    {EventKind::RocofTrip, "rocof-trip"}, {EventKind::LineError, "line-error"},
    {EventKind::Overflow, "overflow"},    {EventKind::PortLost, "port-lost"},
    {EventKind::PortBack, "port-back"},   {EventKind::Rejected, "rejected"},
    {EventKind::LogGap, "log-gap"},       {EventKind::End, "end"},
};

TEST(EventRowText, NamesEveryKindOfEvent) {
  for (const auto& [kind, name] : EveryEventName) EXPECT_EQ(eventName(kind), name);
}

TEST(EventNames, ReadBackAsTheKindTheyName) {
  for (const auto& [kind, name] : EveryEventName) EXPECT_EQ(parseEventName(name), kind) << name;
  // Each kind's word, the table's or not, names that kind and no other.
  for (int at = 0; at <= static_cast<int>(EventKind::End); ++at) {
    const auto kind = static_cast<EventKind>(at);
    EXPECT_EQ(parseEventName(eventName(kind)), kind) << eventName(kind);
  }
}

TEST(EventNames, NameNoKindForAnyOtherWord) {
  struct Case {
    std::string_view word;
    const char* what;
  };
  const std::vector<Case> cases = {
      {"unknown", "what eventName gives for a value outside the kinds"},
      {"", "an empty column"},
      {"Start", "another case"},
      {"END", "another case"},
      {" start", "a space before"},
      {"start ", "a space after"},
      {"port-lost\r", "a line end left on"},
      {"vector_trip", "another separator"},
      {"vector", "cut short"},
      {"lo", "cut short"},
      {"rocof-trip2", "run on"},
      {"log-gaps", "run on"},
      {std::string_view("end\0", 4), "a NUL after"},
  };
  for (const Case& c : cases) EXPECT_EQ(parseEventName(c.word), std::nullopt) << c.what;
}

TEST(EventRowText, StaysOneLineWhateverTheMessageHolds) {
  const EventRow odd{5,
                     EventKind::PortLost,
                     std::nullopt,
                     std::nullopt,
                     "serial device /dev/tty\xe2\x80\x8bUSB\n0 went \"away\"",
                     true};
  EXPECT_EQ(eventRowText(odd, 7),
            "1970-01-01T00:00:00.005Z,5,7,port-lost,,,"
            "\"serial device /dev/tty???USB?0 went \"\"away\"\"\",synced,\n");
}

TEST(ValueRowText, HoldsTheSixValuesInTheirShortestForm) {
  const ValueRow row{1798097349123, {49.678f, 8.0f, 0.0f, 0.5f, 0.25f, single(0x3EB33333u)}};
  EXPECT_EQ(valueRowText(row), "2026-12-24T07:29:09.123Z,1798097349123,49.678,8,0,0.5,0.25,0.35\n");
}

TEST(JournalFileNames, GiveOneValuesFilePerUtcDay) {
  EXPECT_EQ(valuesFileName(1798761599999), "values-2026-12-31.csv");
  EXPECT_EQ(valuesFileName(1798761600000), "values-2027-01-01.csv");
  EXPECT_TRUE(isValuesFileName("values-2026-12-31.csv"));
  for (const char* other : {"events.csv", "values-2026-12-31.csv~", "values-2026-1-31.csv",
                            "values-2026-12-31.txt", "values-20x6-12-31.csv"}) {
    EXPECT_FALSE(isValuesFileName(other)) << other;
  }
}

TEST(JournalHeaders, NameTheColumns) {
  EXPECT_EQ(EventsHeader, "time_utc,unix_ms,seq,event,value,frequency_hz,message,clock,record\n");
  EXPECT_EQ(ValuesHeader,
            "time_utc,unix_ms,frequency_hz,vector_limit_deg,vector_tripped_deg,"
            "rocof_limit_hz_s,rocof_present_hz_s,rocof_tripped_hz_s\n");
}

}  // namespace
}  // namespace rocof
