#include "capture/timing_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "capture/capture_error.h"
#include "capture/string_source.h"

namespace rocof {
namespace {

ReadSome readerOf(const std::string& text, std::size_t piece = 7) {
  return testing::stringSource(text, piece);
}

std::vector<std::string> kindsAndCounts(const std::string& text, std::size_t piece) {
  TimingReader reader(readerOf(text, piece));
  std::vector<std::string> seen;
  while (const auto line = reader.next()) {
    seen.push_back(timingLineText(*line));
  }
  return seen;
}

const std::string Capture =
    "H 0.000000 START_TIME 2026-12-24 07:48:05.123+00:00\n"
    "H 0.000000 PORT /dev/ttyUSB0\n"
    "O 0.064583 62\n"
    "E 0.000000 line-error\n"
    "O 0.010000 3\n";

TEST(TimingReader, ReadsLinesAcrossAnyBoundaryOfTheReads) {
  const std::vector<std::string> expected = {
      "H 0.000000 START_TIME 2026-12-24 07:48:05.123+00:00\n", "H 0.000000 PORT /dev/ttyUSB0\n",
      "O 0.064583 62\n", "E 0.000000 line-error\n", "O 0.010000 3\n"};
  for (const std::size_t piece : {1, 2, 13, 65536}) {
    EXPECT_EQ(kindsAndCounts(Capture, piece), expected) << piece;
  }
  // Line ends written elsewhere.
  std::string crlf = Capture;
  for (std::size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2) {
    crlf.insert(at, "\r");
  }
  EXPECT_EQ(kindsAndCounts(crlf, 5), expected);
}

TEST(TimingReader, ALastLineWithoutItsLineEndWasCutOffAndIsLeftOut) {
  for (const std::string& torn :
       {std::string("O 0.0"), std::string("O 0.010000 1"), std::string("garbage")}) {
    const auto lines = kindsAndCounts(Capture + torn, 3);
    EXPECT_EQ(lines.size(), 5u) << torn;
  }
  EXPECT_TRUE(kindsAndCounts("", 1).empty());
}

TEST(TimingReader, AMalformedOrOverlongLineNamesItsNumber) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {Capture + "O 0.1 x\n", "line 6: the character count 'x' is not a whole number"},
      {"\n", "line 1: not a timing line (it must begin with H, O, E or L)"},
      {"O 0.1 1\nO 0.1 1\n" + std::string(5000, 'H') + "\n", "line 3 is too long"},
      {"O 0.1 1\n" + std::string(70000, ' '), "line 2 is too long"},  // no line end at all
  };
  for (const auto& [text, why] : cases) {
    TimingReader reader(readerOf(text, 4096));
    try {
      while (reader.next()) {
      }
      ADD_FAILURE() << "accepted: " << why;
    } catch (const CaptureError& error) {
      EXPECT_EQ(std::string(error.what()), why);
    }
  }
}

TEST(TimingReader, TakesStartTimesAtTheEdgesOfTheClocksYears) {
  EXPECT_EQ(summarizeTiming(readerOf("H 0 START_TIME 1980-01-01 00:00:00Z\n"), "t").startUnixMicros,
            EarliestStartMicros);
  EXPECT_EQ(summarizeTiming(readerOf("H 0 START_TIME 2099-12-31 23:59:59.999999Z\n"), "t")
                .startUnixMicros,
            LatestStartMicros);
}

TEST(TimingReader, TheSummaryAddsUpTheLinesAndNeedsTheStartTime) {
  const TimingSummary summary = summarizeTiming(readerOf(Capture), "cap.timing");
  EXPECT_EQ(summary.startUnixMicros, 1798098485123000);
  EXPECT_EQ(summary.characters, 65u);
  EXPECT_EQ(summary.durationMicros, 74583);
  EXPECT_FALSE(summary.clockSynchronized);
  EXPECT_TRUE(summarizeTiming(readerOf(Capture + "H 0 CLOCK synced\n"), "t").clockSynchronized);
  EXPECT_FALSE(summarizeTiming(readerOf(Capture + "H 0 CLOCK unsynced\n"), "t").clockSynchronized);

  const std::vector<std::pair<std::string, std::string>> cases = {
      {"O 0.1 5\n", "cap.timing has no START_TIME header line"},
      {"H 0 START_TIME yesterday\n",
       "cap.timing, line 1: the start time 'yesterday' is not a UTC time such as 2026-12-24 "
       "07:48:05.123+00:00"},
      {Capture + "O 0.1 5 5\n", "cap.timing, line 6: more fields than the line takes"},
      {"H 0 START_TIME 9999-12-31 07:48:05.123+00:00\n",
       "cap.timing, line 1: the start time '9999-12-31 07:48:05.123+00:00' lies outside the "
       "years 1980 to 2099 of the clock"},
      {"H 0 START_TIME 1979-12-31 23:59:59.999Z\n",
       "cap.timing, line 1: the start time '1979-12-31 23:59:59.999Z' lies outside the years "
       "1980 to 2099 of the clock"},
      {"H 0 START_TIME 2099-12-31 23:30:00-01:00\n",
       "cap.timing, line 1: the start time '2099-12-31 23:30:00-01:00' lies outside the years "
       "1980 to 2099 of the clock"},
      {"H 0 START_TIME 2026-12-24\x01 07:48:05Z\n",
       "cap.timing, line 1: the start time '2026-12-24\\x01 07:48:05Z' is not a UTC time such as "
       "2026-12-24 07:48:05.123+00:00"},
      {Capture + "O 999999999999 1\nO 999999999999 1\nO 999999999999 1\nO 999999999999 1\n"
                 "O 999999999999 1\nO 999999999999 1\n",
       "cap.timing, line 10: the delays or counts add up to more than a capture can hold"},
  };
  for (const auto& [text, why] : cases) {
    try {
      summarizeTiming(readerOf(text), "cap.timing");
      ADD_FAILURE() << "accepted: " << why;
    } catch (const CaptureError& error) {
      EXPECT_EQ(std::string(error.what()), why);
    }
  }
}

}  // namespace
}  // namespace rocof
