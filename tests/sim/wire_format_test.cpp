/*
 * Checks the text of the simulator's reports at three levels: one field, one report and the
 * continuous stream. The stream is walked character by character against the recorded fields, and
 * also cut into receive windows that go through the viewer's own framer. Report times are
 * recomputed from text lengths alone, which ties the simulator's clock to the speed of the line.
 */
#include "sim/wire_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "link/line_framer.h"
#include "sim/report_stream.h"
#include "sim/stream_recording.h"

namespace rocof::sim {
namespace {

using testing::fieldValue;
using testing::isHexNumeral;
using testing::recordSeconds;

// The report that the viewer's framer takes from a window of the stream.
std::optional<FieldTexts> frameWindow(std::string_view window) {
  // A new framer for each call makes the result depend on this window alone, with no state left
  // from an earlier one.
  LineFramer framer;
  framer.resetFramer();
  LineTable lineTable;
  if (!framer.scanWindow(Text(window), lineTable)) return std::nullopt;
  FieldTexts fields;
  for (int k = 1; k <= FieldCount; ++k) {
    // The line table holds the fields at 1 to FieldCount, while FieldTexts counts from 0.
    fields[static_cast<std::size_t>(k - 1)] = lineTable[static_cast<std::size_t>(k)];
  }
  return fields;
}

// 0xFFFF and 0x10000 lie on either side of the change from four digits to five; larger values must
// keep all their digits up to the 32-bit maximum.
TEST(FormatField, FourUpperCaseDigitsWhenTheValueFitsAllDigitsOtherwise) {
  const struct {
    std::uint32_t value;
    const char* text;
  } cases[] = {
      {0, "0000"},       {10, "000A"},         {889, "0379"},
      {40000, "9C40"},   {0xFFFF, "FFFF"},     {0x10000, "10000"},
      {400000, "61A80"}, {0xABCDEF, "ABCDEF"}, {0xFFFFFFFF, "FFFFFFFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatField(c.value), c.text) << c.value;
}

TEST(MakeWireText, EmptyLineThenSixLinesEachEndedByACarriageReturnAlone) {
  EXPECT_EQ(makeWireText({"9C40", "0379", "0000", "000A", "0001", "0000"}),
            "\r9C40\r0379\r0000\r000A\r0001\r0000\r");
  EXPECT_EQ(makeWireText({"", "", "", "", "", ""}), "\r\r\r\r\r\r\r");
}

// Each report of the stream, read back from the concatenated stream alone:
// a carriage return directly after the previous report's last one, then six
// upper-case hexadecimal lines.
void expectWellFormed(const testing::Recording& recording, std::size_t fieldDigits) {
  // The position moves only over characters that were checked, so ending at wire.size() proves
  // that nothing lies between or after the reports. A failed ASSERT leaves this function but not
  // the calling test.
  const std::string& wire = recording.wire;
  std::size_t position = 0;
  for (const StreamReport& report : recording.reports) {
    ASSERT_EQ(wire.at(position), '\r') << "no empty line at " << position;
    ++position;
    for (const std::string& field : report.fields) {
      const std::size_t end = wire.find('\r', position);
      ASSERT_NE(end, std::string::npos);
      const std::string line = wire.substr(position, end - position);
      EXPECT_EQ(line, field);
      EXPECT_TRUE(isHexNumeral(line)) << "not upper-case hexadecimal: " << line;
      position = end + 1;
    }
    EXPECT_EQ(report.fields[0].size(), fieldDigits);
    // Four digits with leading zeros, or more without when the value needs them.
    for (const std::string& field : report.fields) {
      // Formatting the decoded value again must give the same text, which rules out both missing
      // and surplus leading zeros.
      EXPECT_EQ(formatField(static_cast<std::uint32_t>(fieldValue(field))), field);
    }
  }
  EXPECT_EQ(position, wire.size());
  EXPECT_EQ(wire.find('\n'), std::string::npos);
}

TEST(ReportStreamWire, ReportsAreWellFormedAndTimedByTheirLength) {
  const struct {
    double frequency;
    // Four digits reach 65535 counts. With 40000 counts at 50 Hz, 32 Hz gives 62500 and still
    // fits, while 20 Hz gives 100000 and needs five.
    std::size_t periodDigits;
  } cases[] = {{50.0, 4}, {60.0, 4}, {32.0, 4}, {20.0, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frequency);
    SimOptions options;
    options.frequency = c.frequency;
    const auto recording = recordSeconds(options, 30.0);  // with trips
    expectWellFormed(recording, c.periodDigits);
    double time = 0.0;
    for (const StreamReport& report : recording.reports) {
      EXPECT_DOUBLE_EQ(report.time, time);
      // Reports follow each other without a pause, so each starts when the last character of the
      // one before has passed: 31 characters take about 32.3 ms.
      time += static_cast<double>(report.wireText.size()) / LineCharactersPerSecond;
    }
  }
}

TEST(ReportStreamWire, EveryWindowOf62CharactersHoldsOneWholeReportOfTheStream) {
  const auto recording = recordSeconds(SimOptions{}, 10.0);
  // Six fields of four digits and seven carriage returns make 31 characters; the index below holds
  // only while all reports have this length.
  ASSERT_EQ(recording.reports.front().wireText.size(), 31u);
  for (std::size_t start = 0; start + 62 <= recording.wire.size(); ++start) {
    const auto fields = frameWindow(std::string_view(recording.wire).substr(start, 62));
    ASSERT_TRUE(fields.has_value()) << "no report in the window at " << start;
    // The report framed is the one whose empty line lies in the window.
    const std::size_t index = (start + 30) / 31;
    ASSERT_LT(index, recording.reports.size());
    EXPECT_EQ(*fields, recording.reports[index].fields) << "window at " << start;
  }
}

TEST(ReportStreamWire, FixedFieldsAreSentAsTheyAreInEveryReport) {
  SimOptions options;
  // Short, empty and non-hexadecimal fields show that fixed texts are neither padded nor checked.
  options.fixedFields = FieldTexts{"9C40", "0379", "0", "", "0001", "x y"};
  ReportStream stream(options);
  double time = 0.0;
  for (int i = 0; i < 5; ++i) {
    const StreamReport report = stream.next();
    EXPECT_EQ(report.wireText, "\r9C40\r0379\r0\r\r0001\rx y\r");
    EXPECT_EQ(report.fields, *options.fixedFields);
    EXPECT_DOUBLE_EQ(report.time, time);
    // The fields have 4 + 4 + 1 + 0 + 4 + 3 = 16 characters, and seven carriage returns make 23.
    time += 23.0 / LineCharactersPerSecond;
  }
}

}  // namespace
}  // namespace rocof::sim
