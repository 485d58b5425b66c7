#include "control/command_line.h"

#include <gtest/gtest.h>

namespace rocof {
namespace {

using Action = CommandLine::Action;

TEST(CommandLine, NoArgumentsRunOnTheFirstSerialPort) {
  const CommandLine line = parseCommandLine({});
  EXPECT_EQ(line.action, Action::Run);
  EXPECT_FALSE(line.port);
  EXPECT_FALSE(line.demo);
}

TEST(CommandLine, PortAndDemo) {
  EXPECT_EQ(parseCommandLine({"--port", "/dev/ttyUSB0"}).port, "/dev/ttyUSB0");
  EXPECT_EQ(parseCommandLine({"--port=/dev/ttyUSB1"}).port, "/dev/ttyUSB1");
  // A device path is taken as it stands, whatever it contains.
  EXPECT_EQ(parseCommandLine({"--port", "/tmp/a b;rm -rf x"}).port, "/tmp/a b;rm -rf x");
  EXPECT_TRUE(parseCommandLine({"--demo"}).demo);
  EXPECT_EQ(parseCommandLine({"--port=--odd-name"}).port, "--odd-name");
}

TEST(CommandLine, APortUrlNamesANetworkPort) {
  const CommandLine line = parseCommandLine({"--port", "rfc2217://[::1]:7002?ign_modem"});
  ASSERT_EQ(line.action, Action::Run);
  ASSERT_TRUE(line.networkPort);
  EXPECT_EQ(line.networkPort->protocol, NetworkPort::Protocol::ComPortControl);
  EXPECT_EQ(line.networkPort->endpoint(), "[::1]:7002");
  EXPECT_TRUE(line.networkPort->ignoreModemLines);
  EXPECT_EQ(parseCommandLine({"--port=tcp://relay:7001"}).networkPort->endpoint(), "relay:7001");
  EXPECT_FALSE(parseCommandLine({"--port", "/dev/ttyUSB0"}).networkPort);
}

TEST(CommandLine, AMalformedPortUrlIsAUsageErrorThatNamesTheFault) {
  for (const auto& [url, fault] : std::vector<std::pair<std::string, std::string>>{
           {"tcp://relay", "no port"},
           {"tcp://relay:70000", "out of range"},
           {"telnet://relay:23", "unknown scheme"},
           {"rfc2217://relay:7002?baud=9600", "unknown option"}}) {
    const CommandLine line = parseCommandLine({"--port", url});
    EXPECT_EQ(line.action, Action::Usage) << url;
    EXPECT_NE(line.problem.find(fault), std::string::npos) << line.problem;
    EXPECT_NE(line.problem.find(url), std::string::npos) << line.problem;
  }
}

TEST(CommandLine, HelpAndVersionWin) {
  EXPECT_EQ(parseCommandLine({"--help"}).action, Action::Help);
  EXPECT_EQ(parseCommandLine({"--port", "x", "-h"}).action, Action::Help);
  EXPECT_EQ(parseCommandLine({"--version"}).action, Action::Version);
}

TEST(CommandLine, MistakesShowTheUsage) {
  for (const auto& arguments :
       std::vector<std::vector<std::string>>{{"--port"},
                                             {"--port", ""},
                                             {"--port="},
                                             {"--frobnicate"},
                                             {"extra"},
                                             {"--demo", "--port", "/dev/ttyS0"},
                                             {"--port", "--demo"},
                                             {"--port", "--help"}}) {
    const CommandLine line = parseCommandLine(arguments);
    EXPECT_EQ(line.action, Action::Usage) << arguments.front();
    EXPECT_FALSE(line.problem.empty());
  }
  EXPECT_EQ(parseCommandLine({"--port", "--demo"}).problem,
            "--port needs a device (the next argument '--demo' is an option)");
}

}  // namespace
}  // namespace rocof
