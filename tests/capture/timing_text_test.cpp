#include "capture/timing_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rocof {
namespace {

using Kind = TimingLine::Kind;

TEST(TimingText, DelaysHaveSixDecimals) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "0.000000"},
      {1, "0.000001"},
      {64583, "0.064583"},
      {1500000, "1.500000"},
      {86400000000, "86400.000000"},
      {-5, "0.000000"},  // a clock that ran back gives no delay
  };
  for (const auto& [micros, text] : cases) EXPECT_EQ(formatDelay(micros), text) << micros;
}

TEST(TimingText, WellFormedLinesAreRead) {
  struct Case {
    std::string line;
    Kind kind;
    std::int64_t delay;
    std::uint64_t count;
    std::string name;
    std::string value;
    CyclePoint point = CyclePoint::Drain;
  };
  const std::vector<Case> cases = {
      {"O 0.064583 62", Kind::Output, 64583, 62, "", ""},
      {"O 12 7", Kind::Output, 12000000, 7, "", ""},
      {"O 0.1 0", Kind::Output, 100000, 0, "", ""},
      {"O 0.0000019 3", Kind::Output, 1, 3, "", ""},  // beyond the microsecond: cut
      {"O\t0.5   31  ", Kind::Output, 500000, 31, "", ""},
      {"E 0.000000 line-error", Kind::LineError, 0, 0, "", ""},
      {"E 1.250000 port-lost", Kind::PortLost, 1250000, 0, "", ""},
      {"E 3.5 port-back", Kind::PortBack, 3500000, 0, "", ""},
      {"H 0.000000 START_TIME 2026-12-24 07:48:05.123+00:00", Kind::Header, 0, 0, "START_TIME",
       "2026-12-24 07:48:05.123+00:00"},
      {"H 0.000000 PORT /dev/serial/by-id/usb a b", Kind::Header, 0, 0, "PORT",
       "/dev/serial/by-id/usb a b"},
      {"H 2.000000 EXIT_CODE", Kind::Header, 2000000, 0, "EXIT_CODE", ""},
      {"L 0.000210 drain 4650", Kind::Look, 210, 4650, "", "", CyclePoint::Drain},
      {"L 0.064410 window 4712", Kind::Look, 64410, 4712, "", "", CyclePoint::Window},
      {"L 0 window 0", Kind::Look, 0, 0, "", "", CyclePoint::Window},
  };
  for (const Case& c : cases) {
    std::string problem;
    const auto line = parseTimingLine(c.line, problem);
    ASSERT_TRUE(line) << c.line << ": " << problem;
    EXPECT_EQ(line->kind, c.kind) << c.line;
    EXPECT_EQ(line->delayMicros, c.delay) << c.line;
    EXPECT_EQ(line->count, c.count) << c.line;
    EXPECT_EQ(line->name, c.name) << c.line;
    EXPECT_EQ(line->value, c.value) << c.line;
    EXPECT_EQ(line->point, c.point) << c.line;
  }
}

TEST(TimingText, MalformedLinesAreRefusedWithTheReason) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "not a timing line (it must begin with H, O, E or L)"},
      {"X 0.1 5", "not a timing line (it must begin with H, O, E or L)"},
      {"OO 0.1 5", "not a timing line (it must begin with H, O, E or L)"},
      {"O", "the delay '' is not a number of seconds"},
      {"O -0.1 5", "the delay '-0.1' is not a number of seconds"},
      {"O 0.1x 5", "the delay '0.1x' is not a number of seconds"},
      {"O 1. 5", "the delay '1.' is not a number of seconds"},
      {"O .5 5", "the delay '.5' is not a number of seconds"},
      {"O 0.1234567890 5", "the delay '0.1234567890' is not a number of seconds"},
      {"O 99999999999999999999 5", "the delay '99999999999999999999' is not a number of seconds"},
      {"O 0.1", "the character count '' is not a whole number"},
      {"O 0.1 -5", "the character count '-5' is not a whole number"},
      {"O 0.1 5.0", "the character count '5.0' is not a whole number"},
      {"O 0.1 18446744073709551616",
       "the character count '18446744073709551616' is not a whole number"},
      {"O 0.1 5 6", "more fields than the line takes"},
      {"E 0.1 overrun", "unknown event 'overrun' (line-error, port-lost or port-back)"},
      {"E 0.1", "unknown event '' (line-error, port-lost or port-back)"},
      {"E 0.1 line-error now", "more fields than the line takes"},
      {"H 0.1", "a header line needs a name"},
      // Control characters and bytes beyond ASCII are shown, not cut at.
      {std::string("O 0.1 3\0x", 9), "the character count '3\\x00x' is not a whole number"},
      {"O 0.1\x01 5", "the delay '0.1\\x01' is not a number of seconds"},
      {"E 0.1 port-lost\x7f\xc3\xa9",
       "unknown event 'port-lost\\x7f\\xc3\\xa9' (line-error, "
       "port-lost or port-back)"},
      {"L 0.1 refill 5", "unknown look 'refill' (drain or window)"},
      {"L 0.1", "unknown look '' (drain or window)"},
      {"L 0.1 drain", "the received count '' is not a whole number"},
      {"L 0.1 window -1", "the received count '-1' is not a whole number"},
      {"L 0.1 drain 5 6", "more fields than the line takes"},
  };
  for (const auto& [text, why] : cases) {
    std::string problem;
    EXPECT_FALSE(parseTimingLine(text, problem)) << text;
    EXPECT_EQ(problem, why) << text;
  }
}

TEST(TimingText, LinesWrittenReadBackTheSame) {
  std::vector<TimingLine> lines(7);
  lines[0] = {Kind::Header, 0, 0, "START_TIME", "2026-12-24 07:48:05.123+00:00"};
  lines[1] = {Kind::Output, 10005, 62, "", ""};
  lines[2] = {Kind::LineError, 0, 0, "", ""};
  lines[3] = {Kind::PortLost, 2000000, 0, "", ""};
  lines[4] = {Kind::PortBack, 123456789, 0, "", ""};
  lines[5] = {Kind::Look, 210, 4650, "", "", CyclePoint::Drain};
  lines[6] = {Kind::Look, 64410, 4712, "", "", CyclePoint::Window};
  EXPECT_EQ(timingLineText(lines[1]), "O 0.010005 62\n");
  EXPECT_EQ(timingLineText(lines[2]), "E 0.000000 line-error\n");
  EXPECT_EQ(timingLineText(lines[5]), "L 0.000210 drain 4650\n");
  EXPECT_EQ(timingLineText(lines[6]), "L 0.064410 window 4712\n");
  for (const TimingLine& line : lines) {
    std::string text = timingLineText(line);
    ASSERT_EQ(text.back(), '\n');
    text.pop_back();
    std::string problem;
    const auto back = parseTimingLine(text, problem);
    ASSERT_TRUE(back) << text << ": " << problem;
    EXPECT_EQ(back->kind, line.kind);
    EXPECT_EQ(back->delayMicros, line.delayMicros);
    EXPECT_EQ(back->count, line.count);
    EXPECT_EQ(back->name, line.name);
    EXPECT_EQ(back->value, line.value);
    EXPECT_EQ(back->point, line.point);
  }
}

TEST(TimingText, StartTimesAreUtcWithMilliseconds) {
  // 2026-12-24 07:48:05 UTC is 1798098485 seconds after 1970.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "1970-01-01 00:00:00.000+00:00"},
      {1798098485123456, "2026-12-24 07:48:05.123+00:00"},  // milliseconds cut, not rounded
      {951782400000000, "2000-02-29 00:00:00.000+00:00"},
      {4102444799999000, "2099-12-31 23:59:59.999+00:00"},
      {-1000, "1969-12-31 23:59:59.999+00:00"},
  };
  for (const auto& [micros, text] : cases) {
    EXPECT_EQ(formatStartTime(micros), text) << micros;
    const auto back = parseStartTime(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, micros - ((micros % 1000) + 1000) % 1000) << text;
  }
}

TEST(TimingText, StartTimesInOtherFormsAndZones) {
  const std::int64_t base = 1798098485000000;  // 2026-12-24 07:48:05 UTC
  const std::vector<std::pair<std::string, std::int64_t>> cases = {
      {"2026-12-24 07:48:05+00:00", base},  // as util-linux script writes it
      {"2026-12-24T07:48:05Z", base},
      {"2026-12-24T07:48:05.5Z", base + 500000},
      {"2026-12-24 08:48:05+01:00", base},
      {"2026-12-24 02:18:05-0530", base},
      {"2026-12-24 07:48:05.123456789Z", base + 123456},
  };
  for (const auto& [text, micros] : cases) {
    const auto parsed = parseStartTime(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(*parsed, micros) << text;
  }
  for (const std::string bad :
       {"", "2026-12-24", "2026-12-24 07:48:05", "2026-13-01 00:00:00Z", "2026-02-29 00:00:00Z",
        "2026-12-24 24:00:00Z", "2026-12-24 07:60:00Z", "2026/12/24 07:48:05Z",
        "2026-12-24 07:48:05.Z", "2026-12-24 07:48:05+1:00", "2026-12-24 07:48:05 UTC",
        "20x6-12-24 07:48:05Z"}) {
    EXPECT_FALSE(parseStartTime(bad)) << bad;
  }
}

}  // namespace
}  // namespace rocof
