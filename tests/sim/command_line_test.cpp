#include "sim/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rocof::sim {
namespace {

using Action = CommandLine::Action;

CommandLine parse(std::vector<std::string_view> arguments) {
  return parseCommandLine(arguments);
}

TEST(CommandLine, NoArgumentsRunTheDefaultModelOnStandardOutput) {
  const CommandLine line = parse({});
  EXPECT_EQ(line.action, Action::Run);
  EXPECT_EQ(line.destination, Destination::StandardOutput);
  EXPECT_EQ(line.options.frequency, 50.0);
  EXPECT_EQ(line.options.vectorShiftLimit, 8.0);
  EXPECT_EQ(line.options.rocofLimit, 0.5);
  EXPECT_EQ(line.options.tripEvery, 10.0);
  EXPECT_TRUE(line.options.pacing);
  EXPECT_EQ(line.options.reportLimit, 0u);
  EXPECT_FALSE(line.options.fixedFields.has_value());
}

TEST(CommandLine, ValuesAreTakenFromTheNextArgumentOrAfterAnEqualsSign) {
  const CommandLine line =
      parse({"--frequency", "60", "--noise=0.1", "--vector-limit", "12.5", "--rocof-limit=1.25",
             "--trip-every", "0", "--random-start", "42", "--reports=7", "--no-pacing", "--port",
             "/dev/ttyUSB0", "--copy", "sent.bin"});
  ASSERT_EQ(line.action, Action::Run) << line.problem;
  EXPECT_EQ(line.options.frequency, 60.0);
  EXPECT_EQ(line.options.noise, 0.1);
  EXPECT_EQ(line.options.vectorShiftLimit, 12.5);
  EXPECT_EQ(line.options.rocofLimit, 1.25);
  EXPECT_EQ(line.options.tripEvery, 0.0);
  EXPECT_EQ(line.options.randomStart, 42u);
  EXPECT_EQ(line.options.reportLimit, 7u);
  EXPECT_FALSE(line.options.pacing);
  EXPECT_EQ(line.destination, Destination::SerialPort);
  EXPECT_EQ(line.portPath, "/dev/ttyUSB0");
  EXPECT_EQ(line.copyPath, "sent.bin");
  EXPECT_EQ(parse({"--pty"}).copyPath, "");
  EXPECT_EQ(parse({"--pty"}).destination, Destination::PseudoTerminal);
}

TEST(CommandLine, FieldsAreSixCommaSeparatedTextsAnyOfThemEmpty) {
  const CommandLine line = parse({"--fields", "9C40,0379,0,000A,,x y"});
  ASSERT_EQ(line.action, Action::Run) << line.problem;
  EXPECT_EQ(line.options.fixedFields, (FieldTexts{"9C40", "0379", "0", "000A", "", "x y"}));
  EXPECT_EQ(parse({"--fields=,,,,,"}).options.fixedFields, FieldTexts{});
  // After "=" a value may start with "--".
  EXPECT_EQ(parse({"--fields=--,1,2,3,4,5"}).options.fixedFields,
            (FieldTexts{"--", "1", "2", "3", "4", "5"}));
}

TEST(CommandLine, HelpAndVersionWinOverWhatFollows) {
  EXPECT_EQ(parse({"--help"}).action, Action::ShowHelp);
  EXPECT_EQ(parse({"--frequency", "60", "--help", "--bogus"}).action, Action::ShowHelp);
  EXPECT_EQ(parse({"--version"}).action, Action::ShowVersion);
  EXPECT_NE(usageText().find("--trip-every SECONDS"), std::string::npos);
}

TEST(CommandLine, WrongArgumentsAreRefusedWithTheReason) {
  const struct {
    std::vector<std::string_view> arguments;
    const char* problem;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-f"}, "unexpected argument '-f'"},
      {{"60"}, "unexpected argument '60'"},
      {{"--frequency"}, "--frequency needs a value"},
      {{"--frequency", "--reports", "3"},
       "--frequency needs a value (the next argument '--reports' is an option)"},
      {{"--port", "--pty"}, "--port needs a value (the next argument '--pty' is an option)"},
      {{"--fields", "--,1,2,3,4,5"},
       "--fields needs a value (the next argument '--,1,2,3,4,5' is an option)"},
      {{"--frequency", "fast"}, "--frequency: not a number: 'fast'"},
      {{"--frequency", "50Hz"}, "--frequency: not a number: '50Hz'"},
      {{"--frequency", "inf"}, "--frequency: not a number: 'inf'"},
      {{"--frequency", "0.5"}, "--frequency: 0.5 is out of range (1 to 1000 Hz)"},
      {{"--frequency=2000"}, "--frequency: 2000 is out of range (1 to 1000 Hz)"},
      {{"--noise", "-0.1"}, "--noise: -0.1 is out of range (0 to 1 Hz)"},
      {{"--frequency", "2", "--noise", "0.5"}, "--noise: at most a tenth of the frequency"},
      {{"--vector-limit", "200"}, "--vector-limit: 200 is out of range (0 to 180 degrees)"},
      {{"--rocof-limit", "0"}, "--rocof-limit: 0 is out of range (0.05 to 10 Hz/second)"},
      {{"--trip-every", "5"}, "--trip-every: 5 is out of range (0, or 6 to 86400 seconds)"},
      {{"--trip-every", "-1"}, "--trip-every: -1 is out of range (0, or 6 to 86400 seconds)"},
      {{"--random-start", "-1"}, "--random-start: -1 is out of range (0 to 18446744073709551615)"},
      {{"--random-start", "18446744073709551616"},
       "--random-start: 18446744073709551616 is out of range (0 to 18446744073709551615)"},
      {{"--reports", "0"}, "--reports: 0 is out of range (1 to 18446744073709551615)"},
      {{"--reports", "99999999999999999999999"},
       "--reports: 99999999999999999999999 is out of range (1 to 18446744073709551615)"},
      {{"--reports", "2.5"}, "--reports: not a whole number: '2.5'"},
      {{"--reports", "-"}, "--reports: not a whole number: '-'"},
      {{"--reports", "+3"}, "--reports: not a whole number: '+3'"},
      {{"--fields", "1,2,3,4,5"}, "--fields: needs six texts separated by commas, not 5"},
      {{"--fields", "1,2,3,4,5,6,7"}, "--fields: needs six texts separated by commas, not 7"},
      {{"--fields", "1,2,3\r,4,5,6"}, "--fields: a field may not hold a carriage return"},
      {{"--no-pacing=yes"}, "--no-pacing takes no value"},
      {{"--port", ""}, "--port needs a device name"},
      {{"--copy="}, "--copy needs a file name"},
      {{"--copy"}, "--copy needs a value"},
      {{"--port", "/dev/ttyS0", "--pty"}, "--port and --pty exclude each other"},
  };
  for (const auto& c : cases) {
    const CommandLine line = parse(c.arguments);
    EXPECT_EQ(line.action, Action::Refuse) << c.problem;
    EXPECT_EQ(line.problem, c.problem);
  }
}

}  // namespace
}  // namespace rocof::sim
