#include "replay/replay_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/timing_text.h"
#include "control/program.h"
#include "platform/system_clock.h"
#include "support/fixed_clock.h"
#include "support/memory_terminal.h"

namespace rocof {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace fs = std::filesystem;

std::string report(int period, const char* vectorTrip = "0000") {
  char text[64];
  std::snprintf(text, sizeof text, "\r%04X\r0379\r%s\r0014\r0002\r0000\r", period, vectorTrip);
  return text;
}

class ReplaySessionTest : public ::testing::Test {
 protected:
  ReplaySessionTest()
      : folder_(fs::temp_directory_path() / ("rocof-replay-" + std::to_string(::getpid()))) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  ~ReplaySessionTest() override { fs::remove_all(folder_); }

  std::string write(const std::string& name, const std::string& data,
                    const std::string* timing = nullptr) {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << data;
    if (timing) std::ofstream(path.string() + ".timing", std::ios::binary) << *timing;
    return path.string();
  }

  std::string refusal(const std::string& path, std::optional<double> speed = std::nullopt) {
    std::string problem;
    EXPECT_FALSE(ReplaySession::open(path, speed, clock_, problem)) << path;
    return problem;
  }

  fs::path folder_;
  testing::FixedClock clock_;
};

const std::string Header = "H 0.000000 START_TIME 2026-12-24 07:48:05.000+00:00\n";

TEST_F(ReplaySessionTest, CapturesThatCannotBePlayedAreRefusedWithTheReason) {
  const std::string data = report(40000) + report(40001);
  std::string timing = Header + "O 0.1 31\nO 0.1 31\n";
  const std::string fine = write("fine.cap", data, &timing);
  std::string problem;
  EXPECT_TRUE(ReplaySession::open(fine, std::nullopt, clock_, problem)) << problem;

  EXPECT_THAT(refusal((folder_ / "missing.cap").string()),
              HasSubstr("missing.cap: No such file or directory"));
  EXPECT_THAT(refusal(folder_.string()), HasSubstr("not a regular file"));
  EXPECT_THAT(refusal(write("empty.cap", "")), HasSubstr("is empty: there is nothing to replay"));

  timing = Header + "O 0.1 31\nO 0.1 32\n";
  EXPECT_THAT(refusal(write("short.cap", data, &timing)),
              HasSubstr("announces 63 characters, but " + (folder_ / "short.cap").string() +
                        " holds only 62: the capture is truncated"));
  timing = Header + "O 0.1 31\nO 0.1 3l\n";
  EXPECT_THAT(refusal(write("typo.cap", data, &timing)),
              HasSubstr("typo.cap.timing, line 3: the character count '3l' is not a whole number"));
  timing = "O 0.1 31\n";
  EXPECT_THAT(refusal(write("nostart.cap", data, &timing), 1.0),
              HasSubstr("nostart.cap.timing has no START_TIME header line"));
  // A timing file that cannot be read is not taken for a missing one.
  const std::string folderTiming = write("odd.cap", data);
  fs::create_directory(folderTiming + ".timing");
  EXPECT_THAT(refusal(folderTiming), HasSubstr("odd.cap.timing: not a regular file"));
}

std::string twoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// Captures played in real time through the pseudo-terminal and the normal
// serial path, 100 times as fast as recorded, each ending by itself: one of
// characters alone, whose windows are taken as the characters come, and one
// made by the viewer, whose looks take the live windows (here those that
// begin with the odd reports) at the capture's pace.
TEST_F(ReplaySessionTest, PlaysThroughTheSerialPathAtTheCapturesPaceAndEndsByItself) {
  // The trip is stamped with the capture's clock, two minutes after its
  // start, in the machine's zone.
  const LocalTime trip = localTimeOf(981173106 + 121);
  const std::string hourMinute = "at " + twoDigits(trip.hour) + ":" + twoDigits(trip.minute) + ":";
  struct Case {
    std::string what;
    int reports;
    bool looks;  // the capture has the live viewer's looks
    // The pause between the reports after the gap, in the capture's seconds.
    std::string pause;
    std::string liveValues;          // how row 7 begins
    std::vector<std::string> stamp;  // what row 10 holds of the trip's time
  };
  const Case cases[] = {
      // The reports after the gap come a second apart (10 ms at 100 times),
      // so that a busy machine still takes two windows of them in a row, as
      // the trip needs; it comes in the minute after 121 s all the same.
      {"characters alone",
       60,
       false,
       "1.000000",
       "  49.9",
       {" on " + twoDigits(trip.month) + "-" + twoDigits(trip.day) + "-" +
            std::to_string(trip.year),
        hourMinute}},
      // The last window began with report 57: 2000000 / 40057 Hz. Windows
      // taken as the characters come would have shown report 56 last.
      {"the live viewer's looks",
       59,
       true,
       "0.033333",
       "  49.929",
       {hourMinute + twoDigits(trip.second)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string data;
    std::string timing = "H 0.000000 START_TIME 2001-02-03 04:05:06.000+00:00\n";
    for (int k = 0; k < c.reports; ++k) {
      const std::string text = report(40000 + k, k >= 30 ? "9920" : "0000");
      data += text;
      const std::string pause = k == 30 ? "120.000000" : k > 30 ? c.pause : "0.033333";
      timing += "O " + pause + " " + std::to_string(text.size()) + "\n";
      if (!c.looks || k % 2 != 0) continue;
      if (k >= 2) timing += "L 0.000000 window " + std::to_string(31 * k + 31) + "\n";
      if (k <= 56) timing += "L 0.000000 drain " + std::to_string(31 * k + 31) + "\n";
    }
    const std::string path = write(c.looks ? "looks.cap" : "paced.cap", data, &timing);
    std::string problem;
    auto session = ReplaySession::open(path, 100.0, clock_, problem);
    ASSERT_TRUE(session) << problem;
    testing::MemoryTerminal terminal;
    Program program(session->device(), terminal, session->clock());
    session->setAtEnd([&] {
      program.breakRequest().requestEnd();
      program.wake();
    });
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(program.run(), 0);
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_TRUE(session->ended());
    EXPECT_EQ(session->problem(), "");
    // At least 122 s of capture at 100 times: over 1.2 s.
    EXPECT_GT(took, std::chrono::milliseconds(1100));
    const auto screen = testing::screenRows(terminal.finalGrid);
    EXPECT_THAT(screen[6], StartsWith(c.liveValues));
    ASSERT_THAT(screen[9], StartsWith("Vector Trip of"));
    for (const std::string& part : c.stamp) EXPECT_THAT(screen[9], HasSubstr(part));
  }
}

// Runs a capture in real time to its end; the final screen.
std::vector<std::string> replayed(ReplaySession& session) {
  testing::MemoryTerminal terminal;
  Program program(session.device(), terminal, session.clock());
  session.setAtEnd([&] {
    program.breakRequest().requestEnd();
    program.wake();
  });
  program.run();
  return testing::screenRows(terminal.finalGrid);
}

TEST_F(ReplaySessionTest, ALineErrorInTheTimingReachesTheViewerInItsPlace) {
  // Chunks of one window each (two reports), a fifth of a second apart, so
  // that every chunk completes a window; played twice as fast, 100 ms apart,
  // so that a busy machine takes each one. Chunks 2 and 3 carry a shift: shown
  // in two windows in a row, a trip.
  std::string data;
  std::string clean = Header;
  std::string faulty = Header;
  for (int k = 0; k < 6; ++k) {
    const char* shift = k == 2 || k == 3 ? "9920" : "0000";
    const std::string window = report(40000 + 2 * k, shift) + report(40001 + 2 * k, shift);
    data += window;
    if (k == 3) faulty += "E 0.100000 line-error\nO 0.100000 62\n";
    if (k != 3) faulty += "O 0.200000 62\n";
    clean += "O 0.200000 62\n";
  }
  struct Case {
    std::string name;
    const std::string& timing;
    std::string tripRow;  // how row 10 begins
  };
  const Case cases[] = {
      {"clean", clean, "Vector Trip of"},
      // The error comes with chunk 3: its window is lost, and with it the trip.
      {"faulty", faulty, "No trips recorded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string problem;
    auto session =
        ReplaySession::open(write(c.name + ".cap", data, &c.timing), 2.0, clock_, problem);
    ASSERT_TRUE(session) << problem;
    const auto screen = replayed(*session);
    EXPECT_THAT(screen[9], StartsWith(c.tripRow));
    EXPECT_THAT(screen[6], StartsWith("  49.9"));
  }
}

}  // namespace
}  // namespace rocof
