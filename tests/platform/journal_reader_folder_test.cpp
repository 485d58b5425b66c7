#include "platform/journal_reader_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

namespace rocof {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

class ReportFilesTest : public ::testing::Test {
 protected:
  ReportFilesTest() {
    std::string pattern = (fs::temp_directory_path() / "rocof-report-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
  }
  ~ReportFilesTest() override { fs::remove_all(root); }

  static std::string contentOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  std::vector<std::string> namesIn(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root;
};

TEST_F(ReportFilesTest, ReplacesAFileWholeAndLeavesNothingElse) {
  const fs::path page = root / "report.html";
  std::ofstream(page) << "an older, longer page";
  ASSERT_EQ(writeFileWhole(page.string(), "<p>new</p>"), "");
  EXPECT_EQ(contentOf(page), "<p>new</p>");
  EXPECT_EQ(namesIn(root), (std::vector<std::string>{"report.html"}));
}

TEST_F(ReportFilesTest, FollowsALinkAndKeepsIt) {
  fs::create_directory(root / "pages");
  const fs::path target = root / "pages" / "report.html";
  std::ofstream(target) << "old";
  fs::create_symlink(target, root / "latest.html");
  ASSERT_EQ(writeFileWhole((root / "latest.html").string(), "new"), "");
  EXPECT_TRUE(fs::is_symlink(root / "latest.html"));
  EXPECT_EQ(contentOf(target), "new");
  EXPECT_EQ(namesIn(root / "pages"), (std::vector<std::string>{"report.html"}));
}

TEST_F(ReportFilesTest, WritesIntoAPipeWithoutReplacingIt) {
  const fs::path pipe = root / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  auto read = std::async(std::launch::async, [&] { return contentOf(pipe); });
  ASSERT_EQ(writeFileWhole(pipe.string(), "through the pipe"), "");
  EXPECT_EQ(read.get(), "through the pipe");
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(namesIn(root), (std::vector<std::string>{"pipe"}));
}

TEST_F(ReportFilesTest, FailsWithoutLeavingAFile) {
  EXPECT_THAT(writeFileWhole((root / "missing" / "report.html").string(), "x"),
              HasSubstr("cannot write in " + (root / "missing").string()));
  EXPECT_THAT(writeFileWhole(root.string(), "x"), HasSubstr("it is a folder"));
  EXPECT_TRUE(namesIn(root).empty());
}

TEST_F(ReportFilesTest, ReadsAFolderInPieces) {
  std::string big(700 * 1024, 'x');
  big += "\nend\n";
  std::ofstream(root / "values-2026-12-22.csv") << big;
  LinuxJournalReader reader(root.string());
  std::vector<std::string> names;
  ASSERT_EQ(reader.fileNames(names), "");
  EXPECT_EQ(names, (std::vector<std::string>{"values-2026-12-22.csv"}));
  std::string read;
  std::size_t pieces = 0;
  ASSERT_EQ(reader.read("values-2026-12-22.csv",
                        [&](std::string_view piece) {
                          read.append(piece);
                          ++pieces;
                        }),
            "");
  EXPECT_EQ(read, big);
  EXPECT_GE(pieces, 3u);
  EXPECT_THAT(reader.read("events.csv", [](std::string_view) {}), HasSubstr("cannot open"));
  std::vector<std::string> none;
  EXPECT_NE(LinuxJournalReader((root / "nowhere").string()).fileNames(none), "");
}

}  // namespace
}  // namespace rocof
