#include "platform/record_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace rocof {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

class RecordFolderTest : public ::testing::Test {
 protected:
  RecordFolderTest() {
    std::string pattern = (fs::temp_directory_path() / "rocof-records-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
  }
  ~RecordFolderTest() override { fs::remove_all(root); }

  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(root / "records")) {
      found.insert(entry.path().filename().string());
    }
    return found;
  }
  static std::string contentOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  fs::path root;
};

TEST_F(RecordFolderTest, StoresARecordsFilesUnderTheirNamesAndOnlyThen) {
  LinuxRecordFolder folder((root / "records").string());
  std::vector<std::string> unfinished;
  ASSERT_EQ(folder.prepare(unfinished), "");
  EXPECT_TRUE(unfinished.empty());
  ASSERT_EQ(folder.markOpen("R-vector"), "");
  EXPECT_EQ(names(), (std::set<std::string>{".R-vector.open"}));
  ASSERT_EQ(folder.store("R-vector", {{"R-vector.dat", "1,0\r\n"}, {"R-vector.cfg", "cfg\r\n"}}),
            "");
  EXPECT_EQ(names(), (std::set<std::string>{"R-vector.cfg", "R-vector.dat"}));
  EXPECT_EQ(contentOf(root / "records" / "R-vector.dat"), "1,0\r\n");
  EXPECT_EQ(contentOf(root / "records" / "R-vector.cfg"), "cfg\r\n");
}

TEST_F(RecordFolderTest, ARunThatWasStoppedLeavesTheNamesOfItsOpenRecords) {
  fs::create_directories(root / "records");
  std::ofstream(root / "records" / ".A-rocof.open") << "";
  std::ofstream(root / "records" / ".B-vector.dat.part") << "1,0";
  std::ofstream(root / "records" / "C-vector.cfg") << "kept";
  LinuxRecordFolder folder((root / "records").string());
  std::vector<std::string> unfinished;
  ASSERT_EQ(folder.prepare(unfinished), "");
  EXPECT_THAT(unfinished, ElementsAre("A-rocof"));
  EXPECT_EQ(names(), (std::set<std::string>{"C-vector.cfg"}));
}

TEST_F(RecordFolderTest, AFullDiskLeavesNoFileUnderAFinalName) {
  LinuxRecordFolder folder((root / "records").string());
  std::vector<std::string> unfinished;
  ASSERT_EQ(folder.prepare(unfinished), "");
  ASSERT_EQ(folder.markOpen("R-rocof"), "");
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit limited = before;
  limited.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const std::string data(100, 'x');
  const std::string problem =
      folder.store("R-rocof", {{"R-rocof.dat", data}, {"R-rocof.cfg", "cfg\r\n"}});
  ::setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_EQ(problem, "cannot write R-rocof.dat: File too large");
  // This run tells the loss: the mark goes too.
  EXPECT_TRUE(names().empty());
}

TEST_F(RecordFolderTest, ANameThatCannotBeTakenTakesTheOtherFilesAwayToo) {
  LinuxRecordFolder folder((root / "records").string());
  std::vector<std::string> unfinished;
  ASSERT_EQ(folder.prepare(unfinished), "");
  fs::create_directories(root / "records" / "R-rocof.cfg" / "in the way");
  const std::string problem =
      folder.store("R-rocof", {{"R-rocof.dat", "1,0\r\n"}, {"R-rocof.cfg", "cfg\r\n"}});
  EXPECT_THAT(problem, HasSubstr("cannot name R-rocof.cfg"));
  EXPECT_EQ(names(), (std::set<std::string>{"R-rocof.cfg"}));  // the folder in the way
}

TEST_F(RecordFolderTest, AFolderThatCannotBeMadeIsRefused) {
  std::ofstream(root / "file") << "";
  LinuxRecordFolder folder((root / "file" / "records").string());
  std::vector<std::string> unfinished;
  EXPECT_THAT(folder.prepare(unfinished), HasSubstr("cannot make the records folder"));
}

}  // namespace
}  // namespace rocof
