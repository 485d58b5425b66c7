#include "capture/capture_replay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/capture_error.h"
#include "capture/capture_recorder.h"
#include "capture/string_source.h"

namespace rocof {
namespace {

using testing::stringSource;
using Kind = ReplayStep::Kind;

struct Seen {
  Kind kind;
  std::int64_t at;
  std::string characters;
  bool paced;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << static_cast<int>(seen.kind) << "@" << seen.at << " '" << seen.characters << "'"
             << (seen.paced ? " paced" : "");
}

std::vector<Seen> play(CaptureReplay& replay) {
  std::vector<Seen> seen;
  while (const auto step = replay.next()) {
    seen.push_back({step->kind, step->atMicros, std::string(step->characters), step->paced});
  }
  return seen;
}

const std::string Header = "H 0.000000 START_TIME 2026-12-24 07:48:05.123+00:00\n";

TEST(CaptureReplay, ChunksAndEventsComeAtTheirRecordedTimes) {
  CaptureReplay replay(stringSource(Header + "O 0.100000 3\n"
                                             "E 0.000500 line-error\n"
                                             "O 0.000000 2\n"
                                             "E 1.000000 port-lost\n"
                                             "H 0.000000 NOTE anything\n"
                                             "E 2.000000 port-back\n"
                                             "O 0.000000 0\n"
                                             "O 0.050000 1\n"),
                       stringSource("abcdefg", 2), "cap");
  EXPECT_TRUE(replay.timed());
  EXPECT_EQ(play(replay), (std::vector<Seen>{{Kind::Characters, 100000, "abc", false},
                                             {Kind::LineError, 100500, "", false},
                                             {Kind::Characters, 100500, "de", false},
                                             {Kind::PortLost, 1100500, "", false},
                                             {Kind::PortBack, 3100500, "", false},
                                             {Kind::Characters, 3150500, "f", false},
                                             // not announced: at the line's rate after it
                                             {Kind::Characters, 3151541, "g", true}}));
  EXPECT_EQ(replay.position(), 7u);
}

TEST(CaptureReplay, WithoutTimingEveryCharacterArrivesAtTheLinesRate) {
  const std::string data(5000, 'x');
  CaptureReplay replay(stringSource(data, 999), "raw.log");
  EXPECT_FALSE(replay.timed());
  std::int64_t last = 0;
  std::size_t index = 0;
  while (const auto step = replay.next()) {
    ASSERT_TRUE(step->paced);
    for (std::size_t i = 0; i < step->characters.size(); ++i, ++index) {
      // Character n (from 0) arrives (n + 1) / 960 s after the start.
      const std::int64_t expected = static_cast<std::int64_t>(index + 1) * 1000000 / 960;
      EXPECT_NEAR(static_cast<double>(step->arrivalOf(i)), static_cast<double>(expected), 1.0);
      EXPECT_GE(step->arrivalOf(i), last);
      last = step->arrivalOf(i);
    }
  }
  EXPECT_EQ(index, data.size());
}

TEST(CaptureReplay, ALongChunkComesInBlocksAllAtItsTime) {
  const std::string data(200000, 'y');
  CaptureReplay replay(stringSource(Header + "O 0.5 200000\n"), stringSource(data), "cap");
  std::size_t total = 0;
  while (const auto step = replay.next()) {
    EXPECT_EQ(step->atMicros, 500000);
    EXPECT_FALSE(step->paced);
    EXPECT_LE(step->characters.size(), 65536u);
    total += step->characters.size();
  }
  EXPECT_EQ(total, data.size());
}

TEST(CaptureReplay, ACaptureShorterThanItsTimingIsTruncated) {
  CaptureReplay replay(stringSource(Header + "O 0.1 3\nO 0.1 4\n"), stringSource("abcde"), "cap");
  ASSERT_TRUE(replay.next());
  try {
    play(replay);
    ADD_FAILURE() << "a truncated capture played";
  } catch (const CaptureError& error) {
    EXPECT_EQ(std::string(error.what()),
              "cap ends after 5 characters, before all those that timing line 3 announces: the "
              "capture is truncated");
  }
}

// The header names the start to the millisecond; the lines after it count
// from there, so that a replay's times are those of the run to the
// microsecond. The viewer's looks come in their places.
TEST(CaptureReplay, TheRecordersTimesCountFromTheHeadersMillisecond) {
  CaptureRecorder recorder;
  std::string data;
  std::string timing;
  recorder.start(1798098485123456, true, 5000000, "p", LineSettings{}, timing);
  recorder.cycleLooked(CyclePoint::Drain, 0, 5000100, timing);
  recorder.characters(reinterpret_cast<const std::uint8_t*>("\r9C40\r"), 6, 5064583, data, timing);
  recorder.cycleLooked(CyclePoint::Window, 6, 5064590, timing);
  EXPECT_THAT(timing, ::testing::EndsWith("H 0.000000 START_TIME 2026-12-24 07:48:05.123+00:00\n"
                                          "H 0.000000 CLOCK synced\n"
                                          "H 0.000000 PORT p\n"
                                          "H 0.000000 LINE 300 7E2\n"
                                          "L 0.000556 drain 0\n"
                                          "O 0.064483 6\n"
                                          "L 0.000007 window 6\n"));
  CaptureReplay replay(stringSource(timing, 4), stringSource(data, 2), "cap");
  const auto first = replay.next();
  ASSERT_TRUE(first && first->kind == Kind::Look);
  EXPECT_EQ(first->atMicros, 556);
  EXPECT_EQ(replay.next()->atMicros, 65039);
  const auto window = replay.next();
  ASSERT_TRUE(window && window->kind == Kind::Look);
  EXPECT_EQ(window->point, CyclePoint::Window);
  EXPECT_EQ(window->received, 6u);
  EXPECT_EQ(window->atMicros, 65046);
}

TEST(CaptureReplay, WhatTheRecorderWritesPlaysBackAsItArrived) {
  CaptureRecorder recorder;
  std::string data;
  std::string timing;
  LineSettings line;
  line.speed = 9600;
  line.parity = 'N';
  line.dataBits = 8;
  recorder.start(1798098485123000, false, 5000000, "/dev/ttyUSB0", line, timing);
  const auto bytes = [](const char* text) { return reinterpret_cast<const std::uint8_t*>(text); };
  recorder.characters(bytes("\r9C40\r"), 6, 5064583, data, timing);
  recorder.lineError(5070000, timing);
  recorder.characters(bytes("0379"), 4, 5070000, data, timing);
  recorder.portLost(6000000, timing);
  recorder.portBack(8500000, timing);
  recorder.characters(bytes("\r"), 1, 8400000, data, timing);  // stamped late: no delay
  EXPECT_EQ(timing,
            "H 0.000000 START_TIME 2026-12-24 07:48:05.123+00:00\n"
            "H 0.000000 CLOCK unsynced\n"
            "H 0.000000 PORT /dev/ttyUSB0\n"
            "H 0.000000 LINE 9600 8N2\n"
            "O 0.064583 6\n"
            "E 0.005417 line-error\n"
            "O 0.000000 4\n"
            "E 0.930000 port-lost\n"
            "E 2.500000 port-back\n"
            "O 0.000000 1\n");
  EXPECT_EQ(data, "\r9C40\r0379\r");

  CaptureReplay replay(stringSource(timing, 3), stringSource(data, 1), "cap");
  EXPECT_EQ(play(replay), (std::vector<Seen>{{Kind::Characters, 64583, "\r9C40\r", false},
                                             {Kind::LineError, 70000, "", false},
                                             {Kind::Characters, 70000, "0379", false},
                                             {Kind::PortLost, 1000000, "", false},
                                             {Kind::PortBack, 3500000, "", false},
                                             {Kind::Characters, 3500000, "\r", false}}));
}

}  // namespace
}  // namespace rocof
