#include "platform/journal_outbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace rocof {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

const std::string Header = "time_utc,unix_ms,seq,event,value,frequency_hz,message,clock\n";

std::string row(std::uint64_t seq, const std::string& event = "vector-trip") {
  return "2026-12-24T07:29:09.123Z,1798097349123," + std::to_string(seq) + "," + event +
         ",10.1,49.9,trip " + std::to_string(seq) + ",synced\n";
}

class JournalOutboxTest : public ::testing::Test {
 protected:
  JournalOutboxTest() {
    std::string pattern = (fs::temp_directory_path() / "rocof-outbox-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
  }
  ~JournalOutboxTest() override { fs::remove_all(root); }

  void append(const fs::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::app);
    file << text;
  }

  static std::vector<std::uint64_t> drain(JournalOutbox& outbox) {
    std::vector<std::uint64_t> seqs;
    while (auto event = outbox.next()) seqs.push_back(event->seq);
    return seqs;
  }

  static std::string contentOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  fs::path root;
  fs::path events() const { return root / "events.csv"; }
};

TEST_F(JournalOutboxTest, ReadsWholeRowsAsTheFileGrows) {
  JournalOutbox outbox(root.string());
  EXPECT_THAT(drain(outbox), ElementsAre());  // no file yet
  append(events(), Header + row(1) + row(2));
  const std::string third = row(3);
  append(events(), third.substr(0, 30));  // torn: not given yet
  EXPECT_THAT(drain(outbox), ElementsAre(1, 2));
  append(events(), third.substr(30) + row(4));
  EXPECT_THAT(drain(outbox), ElementsAre(3, 4));
  EXPECT_EQ(outbox.newestSeq(), 4u);
  EXPECT_EQ(outbox.takeUnreadable(), 0u);
}

TEST_F(JournalOutboxTest, FollowsTheFileByNameWhenItIsRenamedOrDeleted) {
  append(events(), Header + row(1));
  JournalOutbox outbox(root.string());
  EXPECT_THAT(drain(outbox), ElementsAre(1));
  // logrotate renames it; the journal still writes a row into the old one,
  // then begins a new file with the same header and the next seq.
  fs::rename(events(), root / "events.csv.1");
  append(root / "events.csv.1", row(2));
  EXPECT_THAT(drain(outbox), ElementsAre(2));
  append(events(), Header + row(3) + row(4));
  EXPECT_THAT(drain(outbox), ElementsAre(3, 4));
  // Deleted, and made anew: a torn row left in the old one is counted.
  append(events(), row(5).substr(0, 20));
  fs::remove(events());
  append(events(), Header + row(6));
  EXPECT_THAT(drain(outbox), ElementsAre(6));
  EXPECT_EQ(outbox.takeUnreadable(), 1u);
}

TEST_F(JournalOutboxTest, StartsAfterTheCursorAndKeepsItDurably) {
  append(events(), Header + row(1) + row(2) + row(3));
  {
    JournalOutbox outbox(root.string());
    EXPECT_EQ(outbox.loadCursor(), "");  // none yet: 0
    EXPECT_EQ(outbox.cursor(), 0u);
    EXPECT_EQ(outbox.storeCursor(2), "");
    EXPECT_EQ(contentOf(root / "mqtt-sent"), "acknowledged-seq 2\n");
    EXPECT_FALSE(fs::exists(root / "mqtt-sent.new"));
  }
  JournalOutbox next(root.string());
  EXPECT_EQ(next.loadCursor(), "");
  EXPECT_EQ(next.cursor(), 2u);
  EXPECT_THAT(drain(next), ElementsAre(3));
  // The cursor named rows of another journal: all of this one go again.
  next.rewindTo(0);
  EXPECT_THAT(drain(next), ElementsAre(1, 2, 3));
}

TEST_F(JournalOutboxTest, TwoPublishersOnOneJournalKeepACursorEach) {
  append(events(), Header + row(1) + row(2) + row(3) + row(4));
  {
    JournalOutbox first(root.string());
    JournalOutbox second(root.string(), "mqtt-sent-backup");
    EXPECT_EQ(first.loadCursor(), "");
    EXPECT_EQ(second.loadCursor(), "");
    // Written in turns, each more than once: no write lands in the other's
    // file.
    EXPECT_EQ(first.storeCursor(1), "");
    EXPECT_EQ(second.storeCursor(3), "");
    EXPECT_EQ(first.storeCursor(2), "");
    EXPECT_EQ(second.storeCursor(4), "");
    EXPECT_EQ(contentOf(root / "mqtt-sent"), "acknowledged-seq 2\n");
    EXPECT_EQ(contentOf(root / "mqtt-sent-backup"), "acknowledged-seq 4\n");
  }
  JournalOutbox first(root.string());
  JournalOutbox second(root.string(), "mqtt-sent-backup");
  EXPECT_EQ(first.loadCursor(), "");
  EXPECT_EQ(second.loadCursor(), "");
  EXPECT_THAT(drain(first), ElementsAre(3, 4));
  EXPECT_THAT(drain(second), ElementsAre());
  // A cursor file that cannot be read is named by its own name.
  append(root / "mqtt-sent-backup", "torn");
  JournalOutbox third(root.string(), "mqtt-sent-backup");
  EXPECT_THAT(third.loadCursor(), HasSubstr("mqtt-sent-backup holds no acknowledged seq"));
  EXPECT_EQ(first.cursor(), 2u);
}

TEST_F(JournalOutboxTest, ACursorFileItCannotReadSendsEverythingAgain) {
  append(events(), Header + row(1) + row(2));
  append(root / "mqtt-sent", "acknowledged-seq 1");  // torn: no line end
  JournalOutbox outbox(root.string());
  EXPECT_THAT(outbox.loadCursor(), HasSubstr("every event of the journal is sent again"));
  EXPECT_EQ(outbox.cursor(), 0u);
  EXPECT_THAT(drain(outbox), ElementsAre(1, 2));
}

}  // namespace
}  // namespace rocof
