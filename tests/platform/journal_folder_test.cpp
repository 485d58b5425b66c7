#include "platform/journal_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace rocof {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

class JournalFolderTest : public ::testing::Test {
 protected:
  JournalFolderTest() {
    std::string pattern = (fs::temp_directory_path() / "rocof-journal-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
  }
  ~JournalFolderTest() override { fs::remove_all(root); }

  static std::string contentOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  fs::path root;
};

TEST_F(JournalFolderTest, CreatesTheFolderWithItsParentsAndKeepsOtherViewersOut) {
  const fs::path folder = root / "site" / "relay 7";
  {
    LinuxJournalFolder first(folder.string());
    ASSERT_EQ(first.claimFolder(), "");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(first.claimFolder(), "");  // still its own
    LinuxJournalFolder second(folder.string());
    EXPECT_EQ(second.claimFolder(),
              "the journal folder " + folder.string() + " is in use by another rocof-viewer");
  }
  LinuxJournalFolder after(folder.string());
  EXPECT_EQ(after.claimFolder(), "");
}

TEST_F(JournalFolderTest, SaysWhyAFolderCannotBeCreated) {
  std::ofstream(root / "a-file") << "not a folder";
  LinuxJournalFolder folder((root / "a-file" / "journal").string());
  EXPECT_THAT(folder.claimFolder(),
              HasSubstr("cannot create the journal folder " + (root / "a-file").string()));
}

TEST_F(JournalFolderTest, NamesASymbolicLinkToNothingOnTheWay) {
  fs::create_symlink(root / "nowhere", root / "link");
  const std::string said = (root / "link").string() + " is a symbolic link to " +
                           (root / "nowhere").string() + ", which does not exist";
  for (const fs::path& asked : {root / "link", root / "link" / "journal"}) {
    LinuxJournalFolder folder(asked.string());
    EXPECT_EQ(folder.claimFolder(),
              "cannot create the journal folder " + asked.string() + ": " + said);
  }
}

TEST_F(JournalFolderTest, AppendsWholeRowsAndReadsThemBack) {
  LinuxJournalFolder folder(root.string());
  ASSERT_EQ(folder.claimFolder(), "");
  const auto opened = folder.openForAppend("events.csv");
  ASSERT_EQ(opened.error, "");
  EXPECT_TRUE(opened.created);
  EXPECT_EQ(opened.size, 0u);
  for (const char* row : {"first row\n", "second row\n"}) {
    const auto written = folder.append(opened.handle, row);
    EXPECT_EQ(written.error, "");
    EXPECT_EQ(written.bytes, std::string(row).size());
  }
  EXPECT_EQ(folder.sync(opened.handle), "");
  EXPECT_EQ(folder.syncFolder(), "");
  std::string error;
  EXPECT_EQ(folder.read(opened.handle, 6, 100, error), "row\nsecond row\n");
  EXPECT_EQ(folder.truncate(opened.handle, 10), "");
  EXPECT_EQ(folder.append(opened.handle, "third\n").error, "");
  folder.close(opened.handle);
  EXPECT_EQ(contentOf(root / "events.csv"), "first row\nthird\n");

  const auto again = folder.openForAppend("events.csv");
  EXPECT_FALSE(again.created);
  EXPECT_EQ(again.size, 16u);
  folder.close(again.handle);
}

// A symbolic link at a journal file's name, to a file elsewhere or to
// nothing, is refused and named: the journal neither writes nor creates its
// target.
TEST_F(JournalFolderTest, RefusesASymbolicLinkAtAFilesName) {
  const fs::path elsewhere = root / "elsewhere";
  fs::create_directory(elsewhere);
  const fs::path folderPath = root / "journal";
  fs::create_directory(folderPath);
  std::ofstream(elsewhere / "notes.csv") << "kept,as,it,was\ntorn";
  fs::create_symlink(elsewhere / "notes.csv", folderPath / "events.csv");
  fs::create_symlink(elsewhere / "nothing.csv", folderPath / "values-2026-12-24.csv");
  LinuxJournalFolder folder(folderPath.string());
  ASSERT_EQ(folder.claimFolder(), "");
  for (const std::string name : {"events.csv", "values-2026-12-24.csv"}) {
    const auto opened = folder.openForAppend(name, "header\n");
    EXPECT_EQ(opened.handle, -1) << name;
    EXPECT_EQ(opened.error, "cannot use " + (folderPath / name).string() +
                                ": it is a symbolic link, and the journal writes only files of "
                                "its own folder; move it away");
  }
  EXPECT_EQ(contentOf(elsewhere / "notes.csv"), "kept,as,it,was\ntorn");
  EXPECT_FALSE(fs::exists(elsewhere / "nothing.csv"));
}

TEST_F(JournalFolderTest, TellsWhenItsFileOrFolderWasRemoved) {
  const fs::path path = root / "journal";
  LinuxJournalFolder folder(path.string());
  ASSERT_EQ(folder.claimFolder(), "");
  const auto opened = folder.openForAppend("events.csv");
  fs::remove_all(path);
  const auto written = folder.append(opened.handle, "into nothing\n");
  EXPECT_EQ(written.error, (path / "events.csv").string() + " was removed");
  folder.close(opened.handle);
  // Claimed again, the folder is made anew and locked anew.
  ASSERT_EQ(folder.claimFolder(), "");
  EXPECT_TRUE(fs::is_directory(path));
  LinuxJournalFolder other(path.string());
  EXPECT_THAT(other.claimFolder(), HasSubstr("in use by another rocof-viewer"));
  const auto reopened = folder.openForAppend("events.csv");
  EXPECT_TRUE(reopened.created);
  EXPECT_EQ(folder.append(reopened.handle, "row\n").error, "");
  folder.close(reopened.handle);
}

TEST_F(JournalFolderTest, MakesANewFileUnderItsNameWithItsFirstRowAlreadyIn) {
  LinuxJournalFolder folder(root.string());
  ASSERT_EQ(folder.claimFolder(), "");
  const auto made = folder.openForAppend("events.csv", "header\n");
  ASSERT_EQ(made.error, "");
  EXPECT_TRUE(made.created);
  EXPECT_EQ(made.size, 7u);
  EXPECT_EQ(contentOf(root / "events.csv"), "header\n");
  ASSERT_EQ(folder.append(made.handle, "row\n").error, "");
  EXPECT_EQ(contentOf(root / "events.csv"), "header\nrow\n");
  // Nothing else is left in the folder.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root)) names.push_back(entry.path().filename());
  EXPECT_THAT(names, ::testing::ElementsAre("events.csv"));
  folder.close(made.handle);
  // A file already there, even an empty one, is opened as it is.
  std::ofstream(root / "values-2026-12-24.csv").flush();
  const auto found = folder.openForAppend("values-2026-12-24.csv", "header\n");
  EXPECT_FALSE(found.created);
  EXPECT_EQ(found.size, 0u);
  EXPECT_EQ(contentOf(root / "values-2026-12-24.csv"), "");
  folder.close(found.handle);
}

TEST_F(JournalFolderTest, TellsWhetherAnOpenFileStillHasItsName) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    bool stillNamed;
  };
  const std::vector<Case> cases = {
      {"left alone", [](const fs::path&) {}, true},
      {"renamed", [](const fs::path& file) { fs::rename(file, file.string() + ".1"); }, false},
      {"removed", [](const fs::path& file) { fs::remove(file); }, false},
      {"renamed and made anew",
       [](const fs::path& file) {
         fs::rename(file, file.string() + ".1");
         std::ofstream(file).flush();
       },
       false},
      {"renamed and moved back",
       [](const fs::path& file) {
         fs::rename(file, file.string() + ".1");
         fs::rename(file.string() + ".1", file);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = root / c.what;
    LinuxJournalFolder folder(path.string());
    ASSERT_EQ(folder.claimFolder(), "");
    const auto opened = folder.openForAppend("events.csv", "header\n");
    ASSERT_EQ(opened.error, "");
    c.change(path / "events.csv");
    EXPECT_EQ(folder.stillNamed(opened.handle), c.stillNamed);
    folder.close(opened.handle);
  }
}

TEST_F(JournalFolderTest, FailsAWriteBeyondTheFileSizeLimitWithoutEndingTheProcess) {
  LinuxJournalFolder folder(root.string());
  ASSERT_EQ(folder.claimFolder(), "");
  const auto opened = folder.openForAppend("values-2026-12-24.csv");
  ASSERT_EQ(folder.append(opened.handle, "0123456789\n").error, "");
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit limited = before;
  limited.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const auto cut = folder.append(opened.handle, "0123456789\n");  // 5 bytes still fit
  const auto refused = folder.append(opened.handle, "0123456789\n");
  ::setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_EQ(cut.bytes, 5u);
  EXPECT_THAT(cut.error, HasSubstr("no room for a whole row"));
  EXPECT_EQ(refused.bytes, 0u);
  EXPECT_EQ(refused.error, "File too large");
  folder.close(opened.handle);
}

TEST_F(JournalFolderTest, ListsTheFilesOfTheFolder) {
  LinuxJournalFolder folder(root.string());
  ASSERT_EQ(folder.claimFolder(), "");
  std::ofstream(root / "values-2026-12-23.csv") << "";
  std::ofstream(root / "events.csv") << "";
  auto names = folder.fileNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"events.csv", "values-2026-12-23.csv"}));
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(JournalFolderTest, ReplacesASmallFileWholeByARenameOverIt) {
  LinuxJournalFolder folder(root.string());
  ASSERT_EQ(folder.claimFolder(), "");
  ASSERT_EQ(folder.replaceWhole("seq", "4\n"), "");
  EXPECT_EQ(contentOf(root / "seq"), "4\n");
  // A reader that has the old file open keeps reading it whole: the new
  // text is another file, renamed over the name, not written into the old.
  std::ifstream reader(root / "seq", std::ios::binary);
  struct stat old {};
  ASSERT_EQ(::stat((root / "seq").c_str(), &old), 0);
  ASSERT_EQ(folder.replaceWhole("seq", "12345\n"), "");
  struct stat now {};
  ASSERT_EQ(::stat((root / "seq").c_str(), &now), 0);
  EXPECT_NE(now.st_ino, old.st_ino);
  std::ostringstream seen;
  seen << reader.rdbuf();
  EXPECT_EQ(seen.str(), "4\n");
  EXPECT_EQ(contentOf(root / "seq"), "12345\n");
  EXPECT_EQ(folder.readWhole("seq", 64), "12345\n");
  // Nothing of the file under its other name is left.
  EXPECT_EQ(namesIn(root), std::vector<std::string>{"seq"});
}

TEST_F(JournalFolderTest, LeavesNothingBehindWhenAFileCannotBeReplaced) {
  LinuxJournalFolder folder(root.string());
  ASSERT_EQ(folder.claimFolder(), "");
  fs::create_directory(root / "seq");  // not a file: the rename fails
  std::ofstream(root / "seq" / "inside") << "x";
  EXPECT_THAT(folder.replaceWhole("seq", "4\n"),
              HasSubstr("cannot replace " + (root / "seq").string()));
  EXPECT_EQ(namesIn(root), std::vector<std::string>{"seq"});
  EXPECT_TRUE(fs::is_directory(root / "seq"));
}

TEST_F(JournalFolderTest, ReadsOnlyASmallRegularFileWhole) {
  LinuxJournalFolder folder(root.string());
  ASSERT_EQ(folder.claimFolder(), "");
  std::ofstream(root / "short") << "57\n";
  std::ofstream(root / "long") << std::string(65, '7');
  std::ofstream(root / "longest") << std::string(64, '7');
  fs::create_symlink(root / "short", root / "link");
  ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0644), 0);  // no writer: an open would wait
  fs::create_directory(root / "folder");
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"short", "57\n"},        {"longest", std::string(64, '7')},
      {"long", std::nullopt},   {"missing", std::nullopt},
      {"link", std::nullopt},   {"fifo", std::nullopt},
      {"folder", std::nullopt},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(folder.readWhole(name, 64), text);
  }
}

}  // namespace
}  // namespace rocof
