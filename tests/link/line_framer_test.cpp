#include "link/line_framer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "common/run_time_error.h"

namespace rocof {
namespace {

using Fields = std::array<Text, 6>;

const Fields ReportA = {"9C40", "0064", "0000", "0002", "0001", "0000"};

// The lines of a report, each ended by a carriage return.
Text linesOf(const Fields& fields) {
  Text text;
  for (const Text& field : fields) text += field + '\r';
  return text;
}

// A report on the wire: an empty line, then its six lines.
Text reportOf(const Fields& fields) {
  return "\r" + linesOf(fields);
}

Text padded(Text window, char filler = 'Z') {
  window.resize(ReceiveWindowLength, filler);
  return window;
}

class LineFramerTest : public ::testing::Test {
 protected:
  LineFramerTest() {
    // Slots the framer must not touch keep their marks.
    for (std::size_t slot = 0; slot < lineTable.size(); ++slot) {
      lineTable[slot] = "stale " + std::to_string(slot);
    }
  }

  // One poll cycle's framing of a window, and the record processing of the
  // report it completes; true when the report is done.
  bool scan(const Text& window) {
    framer.resetFramer();
    if (!framer.scanWindow(window, lineTable)) return false;
    if (!processRecord()) return false;
    framer.markReportDone();
    return true;
  }

  // Stands in for the record processing: notes the report and says whether
  // it finished it.
  bool processRecord() {
    Fields fields;
    for (std::size_t slot = 1; slot <= 6; ++slot) fields[slot - 1] = lineTable[slot];
    reports.push_back(fields);
    positions.push_back(framer.scanPosition());
    EXPECT_EQ(framer.lineIndex(), 7);
    return marksDone;
  }

  void expectOtherSlotsUntouched() const {
    for (const std::size_t slot : {0, 7, 8, 9, 10}) {
      EXPECT_EQ(lineTable[slot], "stale " + std::to_string(slot)) << "slot " << slot;
    }
  }

  LineFramer framer;
  LineTable lineTable;
  std::vector<Fields> reports;
  std::vector<int> positions;  // scanPosition at each processing
  bool marksDone = true;
};

TEST_F(LineFramerTest, ResetStartsAfresh) {
  struct Left {
    const char* name;
    Text window;
  };
  const Left cases[] = {
      {"a report done", padded(reportOf(ReportA))},
      {"a window used up inside a line", Text(ReceiveWindowLength - 3, 'Z') + "\r9C"},
      {"a window used up in the sixth line", padded("\r9C40\r0064\r0000\r0002\r0001\r", '0')},
  };
  for (const Left& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.window.size(), static_cast<std::size_t>(ReceiveWindowLength));
    scan(c.window);
    ASSERT_TRUE(framer.reportDone() || !framer.currentLine().empty());
    framer.resetFramer();
    EXPECT_EQ(framer.state(), FramerState::Unsynced);
    EXPECT_EQ(framer.lineIndex(), 1);
    EXPECT_EQ(framer.currentLine(), "");
    EXPECT_EQ(framer.scanPosition(), 0);
    EXPECT_FALSE(framer.reportDone());
  }
}

struct WindowCase {
  const char* name;
  Text window;
  Fields report;    // the report processed
  int completedAt;  // position of the carriage return of its sixth line
};

TEST_F(LineFramerTest, ProcessesTheFirstCompleteReport) {
  const Fields reportB = {"4E20", "00C8", "0010", "0003", "0004", "0005"};
  const Text sixDigits = "\r009C40\r000064\r000000\r000002\r000001\r000000\r";  // 43 characters
  const WindowCase cases[] = {
      {"first line ignored, empty line resets", padded("9C40\r" + reportOf(ReportA) + "Z"), ReportA,
       36},
      {"window begins inside a report",
       linesOf({"C40", "0064", "0000", "0002", "0001", "0000"}) + reportOf(reportB) + "XY", reportB,
       60},
      {"no empty line before the numerals", padded(reportOf(ReportA)), ReportA, 31},
      {"doubled empty line stores an empty field",
       padded("\r\r\r9C40\r0064\r0000\r0002\r0001\r"),
       {"", "9C40", "0064", "0000", "0002", "0001"},
       28},
      {"doubled empty line after synchronising",
       padded("1\r0005\r\r\r9C40\r0064\r0000\r0002\r0001\r"),
       {"", "9C40", "0064", "0000", "0002", "0001"},
       34},
      {"only the first of two reports", reportOf(ReportA) + reportOf(reportB), ReportA, 31},
      {"report complete at the 62nd character",
       "XXXX\r000001\r000000\r" + sixDigits,
       {"009C40", "000064", "000000", "000002", "000001", "000000"},
       62},
      {"CR LF line ends never give an empty line",
       padded("0000\r\n\r\n9C40\r\n0064\r\n0000\r\n0002\r\n0001\r\n0000\r\n"),
       {"\n", "\n9C40", "\n0064", "\n0000", "\n0002", "\n0001"},
       37},
      {"other characters are line content",
       padded("\r\r 9C40\r\x7F\x01\r\n\r0\xFF\r:\r-\r"),
       {" 9C40", "\x7F\x01", "\n", "0\xFF", ":", "-"},
       20},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.window.size(), static_cast<std::size_t>(ReceiveWindowLength));
    reports.clear();
    positions.clear();
    EXPECT_TRUE(scan(c.window));
    EXPECT_TRUE(framer.reportDone());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], c.report);
    EXPECT_EQ(positions[0], c.completedAt);
    // The characters after the report are not examined.
    EXPECT_EQ(framer.scanPosition(), c.completedAt);
    EXPECT_EQ(framer.state(), FramerState::LineStart);
    expectOtherSlotsUntouched();
  }
}

TEST_F(LineFramerTest, FindsOneAlignedReportWhereverTheWindowStarts) {
  // A stream of distinct reports of four-digit numerals, 31 characters each.
  std::vector<Fields> stream;
  Text wire;
  for (int n = 0; n < 4; ++n) {
    const char digit = static_cast<char>('1' + n);
    stream.push_back({Text(4, digit), "0064", "0000", "0002", "0001", Text(3, '0') + digit});
    wire += reportOf(stream.back());
  }
  for (std::size_t start = 0; start < 31; ++start) {
    SCOPED_TRACE(start);
    reports.clear();
    EXPECT_TRUE(scan(wire.substr(start, ReceiveWindowLength)));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], stream[start == 0 ? 0 : 1]);
  }
}

TEST_F(LineFramerTest, GivesUpAWindowWithoutACompleteReport) {
  const Text windows[] = {
      Text(ReceiveWindowLength, '9'),                      // never synchronised
      padded("\r9C40\r0064\r0000\r0002\r0001\r", '0'),     // the sixth line never ends
      padded("\r9C40\r0064\r0000\r0002\r0001\r\r0000\r"),  // an empty line cuts the report
      "XXXXX\r000001\r000000\r" + Text("\r009C40\r000064\r000000\r000002\r000001\r000000"),
  };
  for (const Text& window : windows) {
    SCOPED_TRACE(window);
    ASSERT_EQ(window.size(), static_cast<std::size_t>(ReceiveWindowLength));
    EXPECT_FALSE(scan(window));
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(framer.reportDone());
    EXPECT_EQ(framer.scanPosition(), ReceiveWindowLength + 1);
    EXPECT_LE(framer.lineIndex(), 6);
    expectOtherSlotsUntouched();
  }
}

TEST_F(LineFramerTest, CharactersBeforeTheFirstCarriageReturnAreNeverStored) {
  EXPECT_FALSE(scan(padded("ABCD\rEF\r")));
  EXPECT_EQ(lineTable[1], "EF");
  EXPECT_EQ(lineTable[2], "stale 2");
  EXPECT_EQ(framer.lineIndex(), 2);
}

TEST_F(LineFramerTest, AReportWhoseProcessingFailsIsNotDone) {
  framer.resetFramer();
  const Text window = padded(reportOf(ReportA) + reportOf(ReportA));
  int calls = 0;
  try {
    if (framer.scanWindow(window, lineTable)) {
      ++calls;
      raiseError(ErrorCode::DivisionByZero);
    }
    ADD_FAILURE() << "no report was completed";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.code, ErrorCode::DivisionByZero);
  }
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(framer.reportDone());
  EXPECT_EQ(framer.lineIndex(), 7);
  EXPECT_EQ(framer.scanPosition(), 31);
}

TEST_F(LineFramerTest, ScanEndsWithTheReportEvenIfNotMarkedDone) {
  // Were the scan to go on, the next line would land in slot 7.
  marksDone = false;
  EXPECT_FALSE(scan(padded(reportOf(ReportA) + reportOf(ReportA))));
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_FALSE(framer.reportDone());
  EXPECT_EQ(framer.lineIndex(), 7);
  expectOtherSlotsUntouched();
}

}  // namespace
}  // namespace rocof
