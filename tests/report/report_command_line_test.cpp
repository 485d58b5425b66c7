#include "report/report_command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rocof {
namespace {

using ::testing::HasSubstr;
using Action = ReportCommandLine::Action;

// 2026-12-22T00:00:00Z
constexpr std::int64_t Day22 = 1797897600000;

TEST(ReportCommandLine, ReadsTheFolderPeriodOutputAndName) {
  const auto line =
      parseReportCommandLine({"/var/log/rocof", "--from", "2026-12-22", "--to=2026-12-22",
                              "--output", "-", "--relay-id", "feeder-7"});
  ASSERT_EQ(line.action, Action::Report) << line.problem;
  EXPECT_EQ(line.folder, "/var/log/rocof");
  EXPECT_EQ(line.fromMs, Day22);
  EXPECT_EQ(line.toMs, Day22 + 86400000);  // a date as --to takes the whole day
  EXPECT_EQ(line.output, "-");
  EXPECT_EQ(line.relayId, "feeder-7");

  const auto plain = parseReportCommandLine({"journal"});
  EXPECT_EQ(plain.action, Action::Report);
  EXPECT_FALSE(plain.fromMs.has_value());
  EXPECT_EQ(plain.output, "");
  EXPECT_EQ(parseReportCommandLine({"journal", "--help"}).action, Action::Help);
  EXPECT_EQ(parseReportCommandLine({"--version"}).action, Action::Version);
}

TEST(ReportCommandLine, RefusesWhatItCannotTake) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "the journal's folder is missing"},
      {{"a", "b"}, "one journal folder only"},
      {{"a", "--from"}, "--from needs a value"},
      {{"a", "--from", "yesterday"}, "--from 'yesterday' is neither an RFC 3339 time"},
      {{"a", "--to", "2026-12-22T18:00"}, "--to '2026-12-22T18:00' is neither"},
      {{"a", "--from", "2026-12-23", "--to", "2026-12-22"},
       "--from 2026-12-23T00:00:00.000Z is not before --to 2026-12-23T00:00:00.000Z"},
      {{"a", "--from", "2026-12-22T18:00:00Z", "--to", "2026-12-22T17:00:00Z"}, "is not before"},
      {{"a", "--output="}, "--output needs a file name"},
      {{"a", "--verbose"}, "unknown option --verbose"},
  };
  for (const auto& [arguments, problem] : cases) {
    const auto line = parseReportCommandLine(arguments);
    EXPECT_EQ(line.action, Action::Refuse) << problem;
    EXPECT_THAT(line.problem, HasSubstr(problem));
  }
}

TEST(ReportCommandLine, NamesTheDefaultOutputAfterThePeriod) {
  EXPECT_EQ(defaultReportName(1797963111204, 1797963182990),
            "report-20261222T181151Z-20261222T181302Z.html");
}

}  // namespace
}  // namespace rocof
