#include "publish/events_csv_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rocof {
namespace {

const std::string Header = "time_utc,unix_ms,seq,event,value,frequency_hz,message,clock\n";
const std::string Trip =
    "2026-12-24T07:29:09.123Z,1798097349123,7,vector-trip,10.097242,49.99625,"
    "Vector Trip of  10.10 Degrees at 07:29:09 on 12-24-2026,synced\n";
const std::string Start =
    "2026-12-24T07:29:00.000Z,1798097340000,6,start,,,"
    "\"rocof-viewer 0.1.0 listening on /dev/ttyUSB0, \"\"A\"\"\",unsynced\n";

std::vector<OutboxEvent> drain(EventsCsvReader& reader) {
  std::vector<OutboxEvent> rows;
  while (auto row = reader.next()) rows.push_back(*row);
  return rows;
}

TEST(EventsCsvReader, ReadsEachFieldOfWholeRows) {
  EventsCsvReader reader;
  reader.add(Header + Start + Trip);
  const auto rows = drain(reader);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].seq, 6u);
  EXPECT_EQ(rows[0].event, "start");
  EXPECT_EQ(rows[0].value, "");
  EXPECT_EQ(rows[0].message, "rocof-viewer 0.1.0 listening on /dev/ttyUSB0, \"A\"");
  EXPECT_FALSE(rows[0].clockSynchronized);
  EXPECT_EQ(rows[1].seq, 7u);
  EXPECT_EQ(rows[1].unixMs, 1798097349123);
  EXPECT_EQ(rows[1].event, "vector-trip");
  EXPECT_EQ(rows[1].value, "10.097242");
  EXPECT_EQ(rows[1].frequency, "49.99625");
  EXPECT_EQ(rows[1].message, "Vector Trip of  10.10 Degrees at 07:29:09 on 12-24-2026");
  EXPECT_TRUE(rows[1].clockSynchronized);
  EXPECT_EQ(reader.takeUnreadable(), 0u);
}

TEST(EventsCsvReader, TakesTheRecordColumnWhenTheJournalHasIt) {
  EventsCsvReader reader;
  reader.add(
      "time_utc,unix_ms,seq,event,value,frequency_hz,message,clock,record\n"
      "2026-12-24T07:29:09.123Z,1798097349123,7,vector-trip,10.097242,49.99625,"
      "Vector Trip of  10.10 Degrees at 07:29:09 on 12-24-2026,synced,"
      "20261224T072909.123Z-vector\n"
      "2026-12-24T07:29:10.000Z,1798097350000,8,end,,,ended,synced,\n");
  const auto rows = drain(reader);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].record, "20261224T072909.123Z-vector");
  EXPECT_EQ(rows[1].record, "");
  // A journal from before the column: none.
  EventsCsvReader older;
  older.add(Header + Trip);
  EXPECT_EQ(drain(older).at(0).record, "");
}

TEST(EventsCsvReader, GivesARowOnlyOnceItsLineHasEnded) {
  const std::string all = Header + Start + Trip;
  // Every cut of the text, fed in two pieces, gives the same two rows.
  for (std::size_t cut = 0; cut <= all.size(); ++cut) {
    EventsCsvReader reader;
    reader.add(all.substr(0, cut));
    auto rows = drain(reader);
    const std::size_t before = rows.size();
    EXPECT_EQ(before, cut >= Header.size() + Start.size() + Trip.size() ? 2u
                      : cut >= Header.size() + Start.size()             ? 1u
                                                                        : 0u)
        << cut;
    reader.add(all.substr(cut));
    for (auto& row : drain(reader)) rows.push_back(row);
    ASSERT_EQ(rows.size(), 2u) << cut;
    EXPECT_EQ(rows[0].seq, 6u);
    EXPECT_EQ(rows[1].seq, 7u);
  }
}

TEST(EventsCsvReader, FindsColumnsByNameAndPassesOverColumnsAddedAtTheEnd) {
  EventsCsvReader reader;
  reader.add(
      "time_utc,unix_ms,seq,event,value,frequency_hz,message,clock,record\n"
      "2026-12-24T07:29:09.123Z,1798097349123,9,rocof-trip,0.8,49.8,R.O.C.O.F. Trip,"
      "synced,rec-0009.cfg\n"
      "2026-12-24T07:29:10.000Z,1798097350000,10,end,,,done,synced\n");
  const auto rows = drain(reader);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].seq, 9u);
  EXPECT_EQ(rows[0].message, "R.O.C.O.F. Trip");
  EXPECT_EQ(rows[1].event, "end");
  EXPECT_EQ(reader.takeUnreadable(), 0u);
}

TEST(EventsCsvReader, CountsRowsItCannotReadAndGoesOn) {
  const std::vector<std::string> wrong = {
      "2026-12-24T07:29:09.123Z,1798097349123,x,start,,,m,synced\n",      // seq
      "2026-12-24T07:29:09.123Z,,8,start,,,m,synced\n",                   // time
      "2026-12-24T07:29:09.123Z,1798097349123,8,,,,m,synced\n",           // event
      "2026-12-24T07:29:09.123Z,1798097349123,8,start,,,m,maybe\n",       // clock
      "2026-12-24T07:29:09.123Z,1798097349123,8,start\n",                 // too short
      "2026-12-24T07:29:09.123Z,1798097349123,8,start,,,\"m,synced\n\n",  // open quote
      "vector-trip: torn by a crash,09.123Z,1798097349123,8,start,,,m,synced\n",
  };
  for (const std::string& row : wrong) {
    EventsCsvReader reader;
    reader.add(Header + row + Trip);
    const auto rows = drain(reader);
    // An open quote takes the rest of the text into its row.
    if (row.find('"') == std::string::npos) {
      ASSERT_EQ(rows.size(), 1u) << row;
      EXPECT_EQ(rows[0].seq, 7u);
      EXPECT_EQ(reader.takeUnreadable(), 1u) << row;
      EXPECT_EQ(reader.takeUnreadable(), 0u) << row;
    } else {
      EXPECT_TRUE(rows.empty()) << row;
    }
  }
}

TEST(EventsCsvReader, RefusesRowsUnderAHeaderWithoutTheColumns) {
  EventsCsvReader reader;
  reader.add("time_utc,unix_ms,seq,event\n" + Trip);
  EXPECT_TRUE(drain(reader).empty());
  EXPECT_EQ(reader.takeUnreadable(), 1u);
}

TEST(EventsCsvReader, ANewFileBeginsWithItsHeaderAndATornRowIsCounted) {
  EventsCsvReader reader;
  reader.add(Header + Start + Trip.substr(0, 20));
  EXPECT_EQ(drain(reader).size(), 1u);
  reader.restart();
  EXPECT_EQ(reader.takeUnreadable(), 1u);
  reader.add(Header + Trip);
  const auto rows = drain(reader);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].seq, 7u);
  // A restart after whole rows counts nothing.
  reader.restart();
  EXPECT_EQ(reader.takeUnreadable(), 0u);
}

TEST(CsvFields, ReadsQuotedFieldsAsRfc4180Does) {
  EXPECT_EQ(*csvFields("a,,\"b,c\",\"d\"\"e\""),
            (std::vector<std::string>{"a", "", "b,c", "d\"e"}));
  EXPECT_EQ(*csvFields(""), (std::vector<std::string>{""}));
  EXPECT_FALSE(csvFields("a,\"b"));
}

}  // namespace
}  // namespace rocof
