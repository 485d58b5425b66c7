#include "capture/max_speed_replay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capture/replay_clock.h"
#include "capture/replay_pace.h"
#include "capture/string_source.h"
#include "common/civil_date.h"
#include "control/program.h"
#include "support/fixed_clock.h"
#include "support/memory_recorder.h"
#include "support/memory_terminal.h"

namespace rocof {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// One report on the wire: 31 characters, the empty line first.
std::string report(int period, const char* vectorTrip = "0000", const char* rocofTripped = "0000") {
  char text[64];
  std::snprintf(text, sizeof text, "\r%04X\r0379\r%s\r0014\r0002\r%s\r", period, vectorTrip,
                rocofTripped);
  return text;
}

// The capture's times in UTC, whatever the machine's zone.
LocalTime utc(std::int64_t unixSeconds) {
  const std::int64_t days = unixSeconds / 86400;
  const CivilDate date = civilFromDays(days);
  const auto second = static_cast<int>(unixSeconds - days * 86400);
  return LocalTime{static_cast<int>(date.year),
                   date.month,
                   date.day,
                   second / 3600,
                   second / 60 % 60,
                   second % 60};
}

// A capture of `reports` reports, each its own chunk 1/30 s after the one
// before, with the period counts 40000, 40001, ...: every report the viewer
// shows has a frequency of its own. `extra` goes in after report `at`.
struct Capture {
  std::string data;
  std::string timing = "H 0.000000 START_TIME 2026-12-24 07:48:05.000+00:00\n";
  void add(const std::string& text, const char* delay = "0.033333") {
    data += text;
    timing += "O " + std::string(delay) + " " + std::to_string(text.size()) + "\n";
  }
};

constexpr std::int64_t Start = 1798098485000000;  // 2026-12-24 07:48:05 UTC

struct Replayed {
  explicit Replayed(const Capture& capture, bool followLooks = false)
      : replay(testing::stringSource(capture.timing, 5), testing::stringSource(capture.data, 9),
               "cap"),
        device(
            replay, Start, [this] { program.endRun("end of replay"); }, followLooks),
        clock([this] { return device.captureUnixMicros(); }, &utc, ticks) {}

  std::vector<std::string> screen() const { return testing::screenRows(terminal.finalGrid); }

  CaptureReplay replay;
  MaxSpeedReplay device;
  testing::FixedClock ticks;
  ReplayClock clock;
  testing::MemoryTerminal terminal;
  testing::MemoryRecorder recorder;
  Program program{device, terminal, clock, recorder};
};

Capture tripsCapture() {
  Capture capture;
  for (int k = 0; k < 40; ++k) {
    const bool tripping = k >= 21 && k < 25;
    capture.add(report(40000 + k, tripping ? "9920" : "0000", tripping ? "0007" : "0000"));
  }
  return capture;
}

TEST(MaxSpeedReplay, EveryWindowHoldsTheNextCharactersAndTheRunEndsWithTheCapture) {
  Replayed run(tripsCapture());
  EXPECT_EQ(run.program.run(), 0);
  EXPECT_TRUE(run.device.ended());
  EXPECT_TRUE(run.terminal.finished);
  EXPECT_EQ(run.device.problem(), "");
  // Windows of 62 hold reports 0 and 1, 2 and 3, ...: each shows the first
  // of its two. The last one shown is report 38: 2000000 / 40038 Hz.
  EXPECT_THAT(run.screen()[6], StartsWith("  49.953 "));
  // Reports 21 to 24 trip; report 22 is the first shown, in the window that
  // ends with report 23, 24 chunks of 1/30 s after the start.
  EXPECT_THAT(run.screen(), ::testing::Contains(StartsWith("Vector Trip of")));
  EXPECT_THAT(run.screen(), ::testing::Contains(StartsWith("R.O.C.O.F. Trip of")));
  EXPECT_THAT(run.screen()[9], HasSubstr("at 07:48:05 on 12-24-2026"));
  EXPECT_THAT(run.screen()[10], HasSubstr("at 07:48:05 on 12-24-2026"));
  EXPECT_EQ(run.clock.unixMicros(), Start + 40 * 33333);
}

TEST(MaxSpeedReplay, TripsAreStampedWithTheCapturesTime) {
  Capture capture;
  for (int k = 0; k < 8; ++k) capture.add(report(40000 + k), "1.000000");
  capture.add(report(40008, "9920"), "3600.000000");  // an hour later
  for (int k = 9; k < 12; ++k) capture.add(report(40000 + k, "9920"), "1.000000");
  Replayed run(capture);
  run.program.run();
  // A shift shown in two reports in a row is a trip: reports 8 and 10. Report
  // 10 is shown when its window is complete, with report 11: 3611 s after the
  // start.
  EXPECT_THAT(run.screen()[9], StartsWith("Vector Trip of"));
  EXPECT_THAT(run.screen()[9], HasSubstr("at 08:48:16 on 12-24-2026"));
}

TEST(MaxSpeedReplay, ALineErrorCostsTheWindowItArrivesIn) {
  Capture clean;
  Capture faulty;
  for (int k = 0; k < 12; ++k) {
    const std::string text = report(40000 + k, k >= 4 && k < 8 ? "9920" : "0000");
    clean.add(text);
    if (k == 4) faulty.timing += "E 0.000000 line-error\n";
    faulty.add(text);
  }
  Replayed cleanRun(clean);
  cleanRun.program.run();
  EXPECT_THAT(cleanRun.screen()[9], StartsWith("Vector Trip of"));
  // Reports 4 to 7 carry a shift, shown in reports 4 and 6: a trip. The
  // error arrives with report 4: the window of reports 4 and 5 is thrown
  // away with it, the shift is shown in report 6 only, and no trip is seen.
  Replayed faultyRun(faulty);
  faultyRun.program.run();
  EXPECT_EQ(faultyRun.screen()[9].substr(0, 17), "No trips recorded");
  EXPECT_EQ(faultyRun.screen()[6], cleanRun.screen()[6]);
}

TEST(MaxSpeedReplay, TheRecordHearsTheCapturesLineEventsInPlaceAndTheEndOfTheReplay) {
  Capture capture;
  for (int k = 0; k < 8; ++k) {
    if (k == 2) capture.timing += "E 0.000000 line-error\n";
    if (k == 4) capture.timing += "E 0.500000 port-lost\nE 2.000000 port-back\n";
    capture.add(report(40000 + k));
  }
  Replayed run(capture);
  run.program.run();
  std::vector<std::string> told;
  for (const std::string& call : run.recorder.calls) {
    if (call != "before report") told.push_back(call);
  }
  EXPECT_EQ(told,
            (std::vector<std::string>{"started replay", "opened replay", "sampled",
                                      "line restart 57", "port lost replay", "port back replay",
                                      "sampled", "sampled", "end: end of replay"}));
  // The record's clock is the capture's: 2.5 s of port trouble and eight
  // reports of 1/30 s.
  EXPECT_EQ(run.clock.unixMilliseconds(), (Start + 2500000 + 8 * 33333) / 1000);
  EXPECT_FALSE(run.clock.synchronized());
}

TEST(MaxSpeedReplay, TheSameCaptureGivesTheSamePictureEveryTime) {
  Capture capture = tripsCapture();
  capture.timing += "E 0.000000 line-error\n";
  for (int k = 0; k < 9; ++k) capture.add(report(41000 + k, "9A00", "0009"), "0.010000");
  Replayed first(capture);
  first.program.run();
  Replayed second(capture);
  second.program.run();
  EXPECT_EQ(first.screen(), second.screen());
  EXPECT_EQ(first.clock.unixMicros(), second.clock.unixMicros());
}

TEST(MaxSpeedReplay, ACaptureThatEndsEarlyStopsTheRunWithTheReason) {
  Capture capture = tripsCapture();
  capture.data.resize(capture.data.size() - 10);
  Replayed run(capture);
  EXPECT_EQ(run.program.run(), 0);
  EXPECT_TRUE(run.terminal.finished);
  EXPECT_THAT(run.device.problem(), HasSubstr("the capture is truncated"));
}

// Which of the capture's reports (periods 40000 + k) each sample showed.
std::vector<long> reportsShown(const testing::MemoryRecorder& recorder) {
  std::vector<long> shown;
  for (const MeasurementSet& sample : recorder.samples) {
    shown.push_back(std::lround(2000000.0 / static_cast<double>(sample.frequency)) - 40000);
  }
  return shown;
}

std::vector<std::string> toldOf(const testing::MemoryRecorder& recorder) {
  std::vector<std::string> told;
  for (const std::string& call : recorder.calls) {
    if (call != "before report") told.push_back(call);
  }
  return told;
}

// Twelve reports, one chunk each: report k is characters 31k to 31k + 30.
// The live viewer looked where the L lines say: its drain threw report 0
// away, it took reports 1 and 2 as a window, threw report 3 away and took
// 4 and 5. Lines of the viewer and of the receiver come from two threads: an
// L line may come before the O line of its last character.
Capture capturedWithLooks() {
  Capture capture;
  capture.add(report(40000));
  capture.timing += "L 0.000100 drain 31\n";
  capture.add(report(40001));
  capture.timing += "L 0.000000 window 93\n";  // before the O line of report 2
  capture.add(report(40002), "0.000010");
  capture.add(report(40003));
  capture.add(report(40004));
  capture.timing += "L 0.000100 drain 124\n";  // after the O line of report 4
  capture.add(report(40005));
  capture.timing += "L 0.000200 window 186\n";
  for (int k = 6; k < 12; ++k) capture.add(report(40000 + k));
  return capture;
}

TEST(MaxSpeedReplay, WithTheLiveLooksTheWindowsAreTheLiveOnesAtTheLiveTimes) {
  Replayed run(capturedWithLooks(), true);
  std::vector<std::int64_t> stamps;
  run.recorder.whenSampled = [&] { stamps.push_back(run.clock.unixMicros() - Start); };
  EXPECT_EQ(run.program.run(), 0);
  // After the last look the viewer takes the rest as it comes: reports 6
  // and 7, 8 and 9, 10 and 11.
  EXPECT_EQ(reportsShown(run.recorder), (std::vector<long>{1, 4, 6, 8, 10}));
  // Each window at the time of its live look, never before its last
  // character; the rest at their chunks'.
  ASSERT_EQ(stamps.size(), 5u);
  EXPECT_EQ(stamps[0], 2 * 33333 + 100 + 10);
  EXPECT_EQ(stamps[1], 5 * 33333 + 100 + 10 + 300);
  EXPECT_EQ(stamps[2], 7 * 33333 + 100 + 10 + 300);
  // Without its looks, the same capture plays as today: the viewer takes
  // each window as soon as its characters have come, and samples others.
  Replayed asBefore(capturedWithLooks(), false);
  asBefore.program.run();
  EXPECT_EQ(reportsShown(asBefore.recorder), (std::vector<long>{0, 2, 4, 6, 8, 10}));
}

TEST(MaxSpeedReplay, LineErrorsAndOverflowsComeWhereTheLiveViewerMetThem) {
  // Twenty reports; report k is characters 31k to 31k + 30.
  Capture capture;
  const auto look = [&](const char* point, int received) {
    capture.timing += std::string("L 0.000000 ") + point + " " + std::to_string(received) + "\n";
  };
  look("drain", 0);
  capture.add(report(40000));
  capture.add(report(40001));
  look("window", 62);  // reports 0 and 1
  capture.add(report(40002));
  // With character 93, after what the next drain threw away: the window
  // after it pays for it, not the drain.
  capture.timing += "E 0.000000 line-error\n";
  look("drain", 93);
  capture.add(report(40003));
  capture.add(report(40004));
  look("window", 155);  // fails: line error
  look("drain", 155);
  capture.add(report(40005));
  capture.add(report(40006));
  look("window", 217);  // reports 5 and 6
  for (int k = 7; k < 17; ++k) capture.add(report(40000 + k));
  // The viewer was away for 300 characters: 44 of them found the queue full.
  look("drain", 517);  // fails: overflow
  look("drain", 517);
  for (int k = 17; k < 20; ++k) capture.add(report(40000 + k));
  look("window", 589);  // characters 517 to 578: report 17 is whole in them
  Replayed run(capture, true);
  EXPECT_EQ(run.program.run(), 0);
  EXPECT_EQ(reportsShown(run.recorder), (std::vector<long>{0, 5, 17}));
  EXPECT_EQ(
      toldOf(run.recorder),
      (std::vector<std::string>{"started replay", "opened replay", "sampled", "line restart 57",
                                "sampled", "line restart 69", "sampled", "end: end of replay"}));
}

TEST(MaxSpeedReplay, APortLostWhileTheWindowWaitedIsToldBeforeThatWindowsReport) {
  Capture capture;
  capture.timing += "L 0.000000 drain 0\n";
  capture.add(report(40000));
  capture.timing += "E 0.500000 port-lost\nE 1.000000 port-back\n";
  capture.add(report(40001));
  capture.timing += "L 0.000000 window 62\n";
  capture.timing += "L 0.000000 drain 62\n";
  capture.add(report(40002));
  capture.add(report(40003));
  capture.timing += "E 0.000000 port-lost\n";  // after the window was whole
  capture.timing += "L 0.000000 window 124\n";
  Replayed run(capture, true);
  run.program.run();
  EXPECT_EQ(toldOf(run.recorder),
            (std::vector<std::string>{"started replay", "opened replay", "port lost replay",
                                      "port back replay", "sampled", "sampled", "port lost replay",
                                      "end: end of replay"}));
}

// A pace whose time passes only while the replay waits: each wait takes the
// replay to the time it waits for, unless a wake is pending.
class ScriptedPace final : public ReplayPace {
 public:
  bool due(std::int64_t captureMicros) override { return now_ >= captureMicros; }
  bool waitUntil(std::int64_t captureMicros) override {
    ++waits;
    if (duringWait) duringWait(captureMicros);
    if (std::exchange(woken_, false)) return due(captureMicros);
    now_ = std::max(now_, captureMicros);
    return true;
  }
  void wake() override { woken_ = true; }
  std::int64_t now() override { return now_; }

  int waits = 0;
  std::function<void(std::int64_t)> duringWait;  // what happens meanwhile

 private:
  std::int64_t now_ = 0;
  bool woken_ = false;
};

// Tells the clock's time of each thing the program tells of, beside its name.
class StampingRecorder final : public Recorder {
 public:
  explicit StampingRecorder(Clock& clock) : clock_(clock) {}
  void sampled(const MeasurementSet&) override { stamp("sampled"); }
  void lineRestarted(int code) override { stamp("line restart " + std::to_string(code)); }
  void portLost(const Text&) override { stamp("port lost"); }
  void portBack(const Text&) override { stamp("port back"); }

  std::vector<std::pair<std::string, std::int64_t>> told;

 private:
  void stamp(std::string what) {
    told.emplace_back(std::move(what), clock_.unixMilliseconds() - Start / 1000);
  }
  Clock& clock_;
};

TEST(MaxSpeedReplay, WithAPaceEachThingComesAtItsLiveTime) {
  Capture capture;
  capture.timing += "L 0.000000 drain 0\n";
  capture.add(report(40000), "0.031000");
  capture.add(report(40001), "0.031000");
  capture.timing += "L 0.000500 window 62\n";  // at 62.5 ms
  capture.timing += "L 0.000500 drain 62\n";
  capture.add(report(40002), "0.031000");
  capture.timing += "E 0.000000 line-error\n";
  capture.timing += "E 0.000000 port-lost\n";  // at 94 ms, while the window waits
  capture.timing += "E 1.000000 port-back\n";  // at 1094 ms
  capture.add(report(40003), "0.031000");
  capture.timing += "L 0.000000 window 124\n";  // at 1125 ms: fails
  capture.timing += "L 0.000000 drain 124\n";
  capture.add(report(40004), "0.031000");
  capture.add(report(40005), "0.031000");
  capture.timing += "L 0.002000 window 186\n";  // at 1189 ms
  CaptureReplay replay(testing::stringSource(capture.timing, 7),
                       testing::stringSource(capture.data, 5), "cap");
  ScriptedPace pace;
  testing::FixedClock ticks;
  std::optional<Program> program;
  MaxSpeedReplay device(
      replay, Start, [&] { program->endRun("end of replay"); }, true);
  device.setPace(&pace);
  ReplayClock clock([&] { return device.captureUnixMicros(); }, &utc, ticks);
  StampingRecorder recorder(clock);
  testing::MemoryTerminal terminal;
  program.emplace(device, terminal, clock, recorder);
  EXPECT_EQ(program->run(), 0);
  EXPECT_EQ(recorder.told,
            (std::vector<std::pair<std::string, std::int64_t>>{{"sampled", 62},
                                                               {"port lost", 94},
                                                               {"port back", 1094},
                                                               {"line restart 57", 1125},
                                                               {"sampled", 1189}}));
  EXPECT_GT(pace.waits, 0);
}

TEST(MaxSpeedReplay, WithAPaceAWakeEndsTheWaitForTheNextWindow) {
  Capture capture;
  capture.timing += "L 0.000000 drain 0\n";
  capture.add(report(40000));
  capture.add(report(40001));
  capture.timing += "L 3600.000000 window 62\n";  // an hour later
  CaptureReplay replay(testing::stringSource(capture.timing), testing::stringSource(capture.data),
                       "cap");
  ScriptedPace pace;
  testing::FixedClock ticks;
  std::optional<Program> program;
  MaxSpeedReplay device(
      replay, Start, [&] { program->endRun("end of replay"); }, true);
  device.setPace(&pace);
  ReplayClock clock([&] { return device.captureUnixMicros(); }, &utc, ticks);
  testing::MemoryTerminal terminal;
  testing::MemoryRecorder recorder;
  program.emplace(device, terminal, clock, recorder);
  // A signal to end while the window waits for its time: the wait ends at
  // once, the window never taken.
  pace.duringWait = [&](std::int64_t until) {
    if (until > 1000000) program->endRun("ended by a signal to end (SIGTERM or another)");
  };
  EXPECT_EQ(program->run(), 0);
  EXPECT_TRUE(recorder.samples.empty());
  EXPECT_FALSE(device.ended());
  EXPECT_LT(pace.now(), 3600000000);
  EXPECT_EQ(recorder.calls.back(), "end: ended by a signal to end (SIGTERM or another)");
}

}  // namespace
}  // namespace rocof
