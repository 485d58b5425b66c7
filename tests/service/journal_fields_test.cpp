// The structured entry of each event in the system journal: every field,
// its priority and message id, values escaped; and the stream that
// JOURNAL_STREAM names.

#include "service/journal_fields.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/event_notices.h"

namespace rocof {
namespace {

using testing::eventNotice;

using ::testing::ElementsAre;

TEST(JournalFields, HoldEveryFieldOfATrip) {
  EventNotice trip =
      eventNotice(EventKind::VectorTrip, "Vector Trip of  10.10 Degrees at 18:11:53 on 12-22-2026");
  trip.value = 10.097242f;
  trip.frequency = 49.99625f;
  trip.seq = 2;
  EXPECT_THAT(
      journalFields(trip, "rocof-viewer"),
      ElementsAre("MESSAGE=Vector Trip of  10.10 Degrees at 18:11:53 on 12-22-2026", "PRIORITY=4",
                  "MESSAGE_ID=216c82d4da794840b2a75b0d1ec4335b", "SYSLOG_IDENTIFIER=rocof-viewer",
                  "ROCOF_EVENT=vector-trip", "ROCOF_VALUE=10.097242", "ROCOF_FREQUENCY_HZ=49.99625",
                  "ROCOF_PORT=/dev/ttyUSB0", "ROCOF_SEQ=2", "ROCOF_CLOCK=synced"));
}

TEST(JournalFields, LeaveOutWhatAnEventHasNotAndEscapeLineEndsInValues) {
  EventNotice lost = eventNotice(EventKind::PortLost, "serial device /dev/odd\nname went away");
  lost.port = "/dev/odd\nname";
  lost.clockSynchronized = false;
  EXPECT_THAT(
      journalFields(lost, "rocof-viewer"),
      ElementsAre("MESSAGE=serial device /dev/odd\\nname went away", "PRIORITY=3",
                  "MESSAGE_ID=7b687ef4154b40afa55014f99c20523f", "SYSLOG_IDENTIFIER=rocof-viewer",
                  "ROCOF_EVENT=port-lost", "ROCOF_PORT=/dev/odd\\nname", "ROCOF_CLOCK=unsynced"));
}

TEST(JournalFields, GiveEachKindItsPriorityAndAFixedMessageIdOfItsOwn) {
  EventNotice failure = eventNotice(EventKind::End, "ended by error 68");
  failure.failed = true;
  struct Case {
    EventNotice notice;
    Priority priority;
    std::string id;
  };
  const std::vector<Case> cases = {
      {eventNotice(EventKind::Start, ""), Priority::Info, "7017e093e9064f44ba743674708a3b3d"},
      {eventNotice(EventKind::VectorTrip, ""), Priority::Warning,
       "216c82d4da794840b2a75b0d1ec4335b"},
      {eventNotice(EventKind::RocofTrip, ""), Priority::Warning,
       "66e67599a91d4e67abc95a0f79e882c8"},
      {eventNotice(EventKind::LineError, ""), Priority::Warning,
       "1373a53f751746219567db39486860cd"},
      {eventNotice(EventKind::Overflow, ""), Priority::Warning, "52ccb85358974ac5aca786476df59829"},
      {eventNotice(EventKind::Rejected, ""), Priority::Warning, "4af6d32323cd4acd8d23ffc9a0a55270"},
      {eventNotice(EventKind::PortLost, ""), Priority::Error, "7b687ef4154b40afa55014f99c20523f"},
      {eventNotice(EventKind::PortBack, ""), Priority::Notice, "9761c42a1317478b884cf5f275c743f4"},
      {eventNotice(EventKind::End, ""), Priority::Info, "9a154340d35345eeb80cfc0cf0a0a5cd"},
      {failure, Priority::Error, "a91f55f79c70425195360a695ab2942e"},
  };
  std::set<std::string> ids;
  for (const Case& c : cases) {
    const std::string name(eventName(c.notice.kind));
    EXPECT_EQ(priorityOf(c.notice), c.priority) << name;
    EXPECT_EQ(messageIdOf(c.notice), c.id) << name;
    ids.insert(c.id);
  }
  EXPECT_EQ(ids.size(), cases.size());  // no two kinds share one
}

// The journal's catalog, as the package installs it, explains every
// message id the viewer sends, each with a subject.
TEST(JournalFields, EachMessageIdHasItsEntryInTheCatalog) {
  std::ifstream file(ROCOF_CATALOG_FILE);
  ASSERT_TRUE(file) << ROCOF_CATALOG_FILE;
  std::set<std::string> withSubject;
  std::string id;
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with("-- ")) id = line.substr(3);
    if (line.starts_with("Subject: ") && !id.empty()) withSubject.insert(id);
  }
  EventNotice failure = eventNotice(EventKind::End, "");
  failure.failed = true;
  std::vector<EventNotice> told = {failure};
  for (const EventKind kind : {EventKind::Start, EventKind::VectorTrip, EventKind::RocofTrip,
                               EventKind::LineError, EventKind::Overflow, EventKind::Rejected,
                               EventKind::PortLost, EventKind::PortBack, EventKind::End}) {
    told.push_back(eventNotice(kind, ""));
  }
  for (const EventNotice& n : told) {
    EXPECT_TRUE(withSubject.contains(std::string(messageIdOf(n)))) << eventName(n.kind);
  }
  EXPECT_EQ(withSubject.size(), told.size());
}

TEST(JournalStream, NamesADeviceAndAnInodeInDecimal) {
  EXPECT_EQ(parseJournalStream("8:12345"), (StreamIdentity{8, 12345}));
  EXPECT_EQ(parseJournalStream("0:18446744073709551615"),
            (StreamIdentity{0, 18446744073709551615u}));
  for (const char* wrong : {"", ":", "8", "8:", ":12345", "8:12345:1", "8:-1", "-8:1", "+8:1",
                            "8 :1", "0x8:1", "8:18446744073709551616"}) {
    EXPECT_EQ(parseJournalStream(wrong), std::nullopt) << wrong;
  }
}

}  // namespace
}  // namespace rocof
