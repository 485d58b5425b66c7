#include "platform/capture_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/fixed_clock.h"

namespace rocof {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

class CaptureWriterTest : public ::testing::Test {
 protected:
  CaptureWriterTest()
      : folder_(fs::temp_directory_path() / ("rocof-capture-" + std::to_string(::getpid()))) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  ~CaptureWriterTest() override { fs::remove_all(folder_); }

  LineSettings line() const {
    LineSettings settings;
    settings.speed = 9600;
    settings.parity = 'N';
    settings.dataBits = 8;
    return settings;
  }

  fs::path folder_;
  testing::FixedClock clock_;
};

TEST_F(CaptureWriterTest, WritesTheCharactersAndTheirTimingLines) {
  const fs::path path = folder_ / "site.cap";
  auto made = CaptureWriter::create(path, "/dev/ttyUSB0", clock_);
  ASSERT_TRUE(made) << made.problem();
  auto& capture = *made;
  capture->started(line());
  const std::string first = "\r9C40\r0379\r";
  capture->received(reinterpret_cast<const std::uint8_t*>(first.data()), first.size());
  capture->lineError();
  capture->received(reinterpret_cast<const std::uint8_t*>("\xff"), 1);
  capture->cycleLooked(CyclePoint::Drain, 12);
  capture->portLost();
  capture->portBack();
  capture->cycleLooked(CyclePoint::Window, 74);
  EXPECT_EQ(capture->finish(), "");
  EXPECT_EQ(contents(path), first + "\xff");
  EXPECT_THAT(contents(path.string() + ".timing"),
              MatchesRegex("H 0\\.000000 START_TIME 1994-06-21 14:03:27\\.000\\+00:00\n"
                           "H 0\\.000000 CLOCK synced\n"
                           "H 0\\.000000 PORT /dev/ttyUSB0\n"
                           "H 0\\.000000 LINE 9600 8N2\n"
                           "O [0-9]\\.[0-9]{6} 11\n"
                           "E [0-9]\\.[0-9]{6} line-error\n"
                           "O [0-9]\\.[0-9]{6} 1\n"
                           "L [0-9]\\.[0-9]{6} drain 12\n"
                           "E [0-9]\\.[0-9]{6} port-lost\n"
                           "E [0-9]\\.[0-9]{6} port-back\n"
                           "L [0-9]\\.[0-9]{6} window 74\n"));
}

TEST_F(CaptureWriterTest, ReachesTheFilesWithinASecondWhileRunning) {
  const fs::path path = folder_ / "live.cap";
  auto made = CaptureWriter::create(path, "p", clock_);
  ASSERT_TRUE(made);
  auto& capture = *made;
  capture->started(line());
  capture->received(reinterpret_cast<const std::uint8_t*>("abc"), 3);
  for (int i = 0; i < 100 && contents(path) != "abc"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(contents(path), "abc");
  EXPECT_THAT(contents(path.string() + ".timing"), HasSubstr(" 3\n"));
}

TEST_F(CaptureWriterTest, AnExistingCaptureIsNeverOverwrittenOrAddedTo) {
  const fs::path taken = folder_ / "taken.cap";
  std::ofstream(taken) << "old";
  const fs::path timingTaken = folder_ / "half.cap";
  std::ofstream(timingTaken.string() + ".timing") << "H 0 X\n";
  for (const fs::path& path : {taken, timingTaken}) {
    const auto made = CaptureWriter::create(path, "p", clock_);
    EXPECT_FALSE(made);
    EXPECT_THAT(made.problem(), HasSubstr("exists already"));
  }
  EXPECT_EQ(contents(taken), "old");
  EXPECT_FALSE(fs::exists(timingTaken)) << "the half-made capture is left behind";

  const auto made = CaptureWriter::create(folder_ / "no" / "such" / "folder", "p", clock_);
  EXPECT_FALSE(made);
  EXPECT_THAT(made.problem(), HasSubstr("cannot create capture file"));
  EXPECT_THAT(made.problem(), HasSubstr("No such file or directory"));
}

TEST_F(CaptureWriterTest, ARunWhosePortNeverOpenedLeavesNoFiles) {
  const fs::path path = folder_ / "never.cap";
  auto made = CaptureWriter::create(path, "p", clock_);
  ASSERT_TRUE(made);
  auto& capture = *made;
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(capture->finish(), "");
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(path.string() + ".timing"));
}

TEST_F(CaptureWriterTest, AFailedWriteStopsTheCaptureAndIsReported) {
  // A file-size limit makes a write fail as a full disk would.
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

  const fs::path path = folder_ / "full.cap";
  auto made = CaptureWriter::create(path, "p", clock_);
  ASSERT_TRUE(made);
  auto& capture = *made;
  capture->started(line());
  const std::string block(600, 'x');
  for (int i = 0; i < 4; ++i) {
    capture->received(reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
  }
  const std::string stopped = capture->finish();
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, oldHandler);
  EXPECT_THAT(stopped, HasSubstr("the capture stopped: cannot write " + path.string()));
  EXPECT_THAT(stopped, HasSubstr("File too large"));
  EXPECT_EQ(fs::file_size(path), 1024u);
}

}  // namespace
}  // namespace rocof
