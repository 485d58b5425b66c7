// The system journal's entries as a sender receives them, from the output's
// own thread, and the plain line of an entry the journal refused; and whether
// standard error is the journal's stream.

#include "platform/system_journal_output.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/event_line.h"
#include "service/journal_fields.h"

namespace rocof {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;

TEST(SystemJournalOutput, SendsEachNoticeAsOneEntryFromAThreadOfItsOwn) {
  std::mutex mutex;
  std::vector<std::vector<Text>> entries;
  std::vector<std::thread::id> senders;
  SystemJournalOutput output("rocof-viewer", [&](const std::vector<Text>& fields) {
    std::lock_guard lock(mutex);
    entries.push_back(fields);
    senders.push_back(std::this_thread::get_id());
    return true;
  });
  EventNotice trip;
  trip.kind = EventKind::RocofTrip;
  trip.message = "R.O.C.O.F. Trip of 0.80 Hz/second at 18:11:58 on 12-22-2026";
  trip.value = 0.8f;
  trip.frequency = 49.750008f;
  trip.port = "/dev/ttyUSB0";
  trip.seq = 3;
  EventNotice back;
  back.kind = EventKind::PortBack;
  back.message = "serial device /dev/ttyUSB0 is back";
  back.port = "/dev/ttyUSB0";
  output.post(trip);
  output.post(back);
  EXPECT_TRUE(output.finish(10s));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], journalFields(trip, "rocof-viewer"));
  EXPECT_THAT(entries[0], Contains("ROCOF_EVENT=rocof-trip"));
  EXPECT_THAT(entries[0], Contains("ROCOF_SEQ=3"));
  EXPECT_THAT(entries[1], Contains("PRIORITY=5"));
  EXPECT_NE(senders[0], std::this_thread::get_id());
}

TEST(SystemJournalOutput, WritesTheLineOfAnEntryTheJournalRefusedAndOnlyThat) {
  std::mutex mutex;
  std::vector<std::string> sent;
  std::vector<std::string> written;
  std::vector<std::thread::id> writers;
  SystemJournalOutput output(
      "rocof-viewer",
      [&](const std::vector<Text>& fields) {
        std::lock_guard lock(mutex);
        const Text& message = *std::find_if(fields.begin(), fields.end(), [](const Text& field) {
          return field.rfind("MESSAGE=", 0) == 0;
        });
        sent.push_back(message);
        return message.find("refused") == Text::npos;
      },
      [&](std::string_view line) {
        std::lock_guard lock(mutex);
        written.emplace_back(line);
        writers.push_back(std::this_thread::get_id());
        return true;
      });
  std::vector<EventNotice> notices(3);
  for (std::size_t i = 0; i < notices.size(); ++i) {
    notices[i].kind = EventKind::PortLost;
    notices[i].unixMs = 1797963113318 + static_cast<std::int64_t>(i);
    notices[i].port = "/dev/ttyUSB0";
  }
  notices[0].message = "serial device /dev/ttyUSB0 went away, refused";
  notices[1].message = "serial device /dev/ttyUSB0 went away, taken";
  notices[2].message = "serial device /dev/ttyUSB0 went away, refused again";
  for (const EventNotice& notice : notices) output.post(notice);
  EXPECT_TRUE(output.finish(10s));
  EXPECT_EQ(sent.size(), 3u);
  EXPECT_THAT(written, ElementsAre(eventLine(notices[0]) + "\n", eventLine(notices[2]) + "\n"));
  EXPECT_THAT(written[0], ::testing::StartsWith("2026-12-22T18:11:53.318Z port-lost: "));
  for (const std::thread::id writer : writers) EXPECT_NE(writer, std::this_thread::get_id());
}

TEST(StandardErrorIsJournal, OnlyWhenJournalStreamNamesStandardErrorItself) {
  struct stat status {};
  ASSERT_EQ(::fstat(STDERR_FILENO, &status), 0);
  const std::string self = std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
  const std::string other = std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino + 1);
  const char* saved = std::getenv("JOURNAL_STREAM");
  const std::string kept = saved ? saved : "";
  for (const auto& [value, expected] : std::vector<std::pair<std::string, bool>>{
           {self, true}, {other, false}, {"garbage", false}}) {
    ::setenv("JOURNAL_STREAM", value.c_str(), 1);
    EXPECT_EQ(standardErrorIsJournal(), expected) << value;
  }
  ::unsetenv("JOURNAL_STREAM");
  EXPECT_FALSE(standardErrorIsJournal());
  if (saved) ::setenv("JOURNAL_STREAM", kept.c_str(), 1);
}

}  // namespace
}  // namespace rocof
