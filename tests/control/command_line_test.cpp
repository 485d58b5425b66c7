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

TEST(CommandLine, CaptureReplayAndSpeed) {
  const CommandLine capture = parseCommandLine({"--port", "/dev/ttyUSB0", "--capture", "site.cap"});
  EXPECT_EQ(capture.action, Action::Run) << capture.problem;
  EXPECT_EQ(capture.capture, "site.cap");
  EXPECT_FALSE(capture.replay);
  EXPECT_EQ(parseCommandLine({"--demo", "--capture=demo.cap"}).capture, "demo.cap");
  const CommandLine network =
      parseCommandLine({"--port", "rfc2217://relay:7001", "--capture", "site.cap"});
  EXPECT_EQ(network.action, Action::Run) << network.problem;
  EXPECT_EQ(network.capture, "site.cap");
  EXPECT_TRUE(network.networkPort);

  const CommandLine replay = parseCommandLine({"--replay", "site.cap"});
  EXPECT_EQ(replay.replay, "site.cap");
  EXPECT_EQ(replay.speed, 1.0);
  EXPECT_FALSE(replay.fastest);
  struct Case {
    std::string speed;
    double factor;
    bool fastest;
  };
  for (const Case& c : {Case{"0.1", 0.1, false}, Case{"100", 100.0, false}, Case{"2.5", 2.5, false},
                        Case{"max", 1.0, true}}) {
    const CommandLine line = parseCommandLine({"--replay=x", "--speed", c.speed});
    EXPECT_EQ(line.action, Action::Run) << c.speed << ": " << line.problem;
    EXPECT_EQ(line.speed, c.factor) << c.speed;
    EXPECT_EQ(line.fastest, c.fastest) << c.speed;
  }
}

TEST(CommandLine, HeadlessGoesWithEverySourceOfCharacters) {
  EXPECT_FALSE(parseCommandLine({}).headless);
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"--headless"},
           {"--port", "/dev/ttyUSB0", "--headless", "--log", "d"},
           {"--headless", "--port", "tcp://relay:7001", "--capture", "site.cap"},
           {"--demo", "--headless"},
           {"--replay", "site.cap", "--headless"},
           {"--headless", "--replay", "site.cap", "--speed", "max"}}) {
    const CommandLine line = parseCommandLine(arguments);
    EXPECT_EQ(line.action, Action::Run) << arguments.back() << ": " << line.problem;
    EXPECT_TRUE(line.headless) << arguments.back();
  }
  // A replay without a screen keeps the recorded pace unless told otherwise.
  const CommandLine replay = parseCommandLine({"--replay", "site.cap", "--headless"});
  EXPECT_EQ(replay.speed, 1.0);
  EXPECT_FALSE(replay.fastest);
  EXPECT_NE(usageText("rocof-viewer").find("--headless"), std::string::npos);
}

TEST(CommandLine, TheJournalAndItsSampling) {
  const CommandLine plain = parseCommandLine({});
  EXPECT_FALSE(plain.logFolder);
  EXPECT_EQ(plain.logEverySeconds, 1);
  EXPECT_EQ(plain.logBufferRows, 4096u);

  const CommandLine line =
      parseCommandLine({"--log", "/var/log/rocof", "--log-every", "0", "--log-buffer=100"});
  EXPECT_EQ(line.action, Action::Run);
  EXPECT_EQ(line.logFolder, "/var/log/rocof");
  EXPECT_EQ(line.logEverySeconds, 0);
  EXPECT_EQ(line.logBufferRows, 100u);
  EXPECT_EQ(parseCommandLine({"--log-every=86400", "--log=d"}).logEverySeconds, 86400);
  EXPECT_EQ(parseCommandLine({"--log", "a folder=with signs"}).logFolder, "a folder=with signs");
}

TEST(CommandLine, TheRecordsWindow) {
  const CommandLine plain = parseCommandLine({"--log", "d"});
  EXPECT_EQ(plain.recordPreSeconds, 10);
  EXPECT_EQ(plain.recordPostSeconds, 10);
  const CommandLine line = parseCommandLine({"--log", "d", "--record-seconds", "1,60"});
  ASSERT_EQ(line.action, Action::Run) << line.problem;
  EXPECT_EQ(line.recordPreSeconds, 1);
  EXPECT_EQ(line.recordPostSeconds, 60);
  EXPECT_EQ(parseCommandLine({"--record-seconds=60,1", "--log=d"}).recordPreSeconds, 60);
  for (const char* window : {"", "10", "10,", ",10", "0,10", "10,0", "61,10", "10,61", "5,5,5",
                             "5;5", "-1,5", "5, 5", "1.5,5"}) {
    const CommandLine refused = parseCommandLine({"--log", "d", "--record-seconds", window});
    EXPECT_EQ(refused.action, Action::Usage) << window;
    EXPECT_EQ(refused.problem,
              "--record-seconds needs PRE,POST: two whole numbers of seconds from 1 to 60")
        << window;
  }
  EXPECT_EQ(parseCommandLine({"--record-seconds", "5,5"}).problem,
            "--log-every, --log-buffer and --record-seconds need --log");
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
                                             {"--headless=yes"},
                                             {"extra"},
                                             {"--demo", "--port", "/dev/ttyS0"},
                                             {"--capture"},
                                             {"--capture="},
                                             {"--replay", ""},
                                             {"--replay", "x", "--speed"},
                                             {"--replay", "x", "--speed", "0.09"},
                                             {"--replay", "x", "--speed", "101"},
                                             {"--replay", "x", "--speed", "fast"},
                                             {"--replay", "x", "--speed", "nan"},
                                             {"--replay", "x", "--speed", "2x"},
                                             {"--speed", "2"},
                                             {"--replay", "x", "--port", "/dev/ttyS0"},
                                             {"--replay", "x", "--demo"},
                                             {"--replay", "x", "--capture", "y"},
                                             {"--replay", "--speed", "max"},
                                             {"--capture", "--demo"},
                                             {"--port", "--demo"},
                                             {"--port", "--help"},
                                             {"--log"},
                                             {"--log="},
                                             {"--log", "d", "--log-every"},
                                             {"--log", "d", "--log-every", "-1"},
                                             {"--log", "d", "--log-every", "1.5"},
                                             {"--log", "d", "--log-every", "86401"},
                                             {"--log", "d", "--log-every", "1s"},
                                             {"--log", "d", "--log-buffer", "15"},
                                             {"--log-every", "5"},
                                             {"--log-buffer", "100"},
                                             {"--log", "--log-every", "0"}}) {
    const CommandLine line = parseCommandLine(arguments);
    EXPECT_EQ(line.action, Action::Usage) << arguments.back();
    EXPECT_FALSE(line.problem.empty());
  }
  EXPECT_EQ(parseCommandLine({"--port", "--demo"}).problem,
            "--port needs a device (the next argument '--demo' is an option)");
  EXPECT_EQ(parseCommandLine({"--log", "--log-every", "0"}).problem,
            "--log needs a folder (the next argument '--log-every' is an option)");
}

TEST(CommandLine, AnOptionGivenTwiceIsRefusedByName) {
  // Whatever the forms and values, the second time is refused: the last one
  // never silently replaces the first (a --log in a unit's options would
  // move its journal).
  for (const auto& [arguments, option] :
       std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--log", "d1", "--log", "d2"}, "--log"},
           {{"--log=d1", "--log", "d1"}, "--log"},
           {{"--port", "/dev/ttyUSB0", "--port=/dev/ttyUSB1"}, "--port"},
           {{"--demo", "--demo"}, "--demo"},
           {{"--headless", "--demo", "--headless"}, "--headless"},
           {{"--trend-ascii", "--trend-ascii"}, "--trend-ascii"},
           {{"--replay", "a.cap", "--replay", "b.cap"}, "--replay"},
           {{"--replay", "x", "--speed", "max", "--speed=3"}, "--speed"},
           {{"--replay", "x", "--speed", "2", "--speed", "2"}, "--speed"},
           {{"--demo", "--capture", "a", "--capture", "b"}, "--capture"},
           {{"--log", "d", "--log-every", "1", "--log-every=5"}, "--log-every"},
           {{"--log", "d", "--log-buffer", "100", "--log-buffer", "200"}, "--log-buffer"},
           {{"--log", "d", "--record-seconds", "5,5", "--record-seconds", "9,9"},
            "--record-seconds"},
           {{"--relay-id", "a", "--relay-id", "b"}, "--relay-id"},
           {{"--metrics", "9464", "--metrics", "9465"}, "--metrics"},
           {{"--trend-minutes", "2", "--trend-minutes", "3"}, "--trend-minutes"},
           {{"--mqtt", "mqtt://a", "--mqtt", "mqtt://b"}, "--mqtt"},
           {{"--mqtt", "mqtt://u@b", "--mqtt-password-file", "p", "--mqtt-password-file", "q"},
            "--mqtt-password-file"},
           {{"--mqtt", "mqtts://b", "--mqtt-ca", "a", "--mqtt-ca", "b"}, "--mqtt-ca"},
           {{"--mqtt", "mqtts://b", "--mqtt-cert", "c", "--mqtt-key", "k", "--mqtt-cert", "d"},
            "--mqtt-cert"},
           {{"--mqtt", "mqtts://b", "--mqtt-cert", "c", "--mqtt-key", "k", "--mqtt-key=l"},
            "--mqtt-key"},
           {{"--mqtt", "mqtt://b", "--mqtt-every", "1", "--mqtt-every", "2"}, "--mqtt-every"},
           {{"--mqtt", "mqtt://b", "--mqtt-queue", "5", "--mqtt-queue", "6"}, "--mqtt-queue"},
           // As the unit runs it: its own --log, and one more in ROCOF_OPTIONS.
           {{"--headless", "--port", "/dev/ttyUSB0", "--log", "/var/lib/rocof-viewer/ttyUSB0",
             "--log", "/srv/elsewhere"},
            "--log"},
       }) {
    const CommandLine line = parseCommandLine(arguments);
    EXPECT_EQ(line.action, Action::Usage) << option;
    EXPECT_EQ(line.problem, option + " is given twice");
  }
  // As with an unknown option, --help before the mistake still wins; and an
  // option is not taken for another that begins with its name.
  EXPECT_EQ(parseCommandLine({"--help", "--log", "a", "--log", "b"}).action, Action::Help);
  const CommandLine distinct = parseCommandLine(
      {"--log", "d", "--log-every", "0", "--mqtt", "mqtts://b", "--mqtt-ca", "ca.pem"});
  EXPECT_EQ(distinct.action, Action::Run) << distinct.problem;
}

TEST(CommandLine, TheRelayIdIsAskedForOrTakenFromThePort) {
  struct Case {
    std::vector<std::string> arguments;
    const char* relayId;
  };
  for (const Case& c : {
           Case{{}, "ttyS0"},
           Case{{"--port", "/dev/ttyUSB0"}, "ttyUSB0"},
           Case{{"--port", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"},
                "pci-0000_00_14.0-usb-0_2_1.0-port0"},
           Case{{"--port", "tcp://relay.site12:7001"}, "relay.site12"},
           Case{{"--port", "rfc2217://[::1]:7002"}, "__1"},
           Case{{"--demo"}, "demo"},
           Case{{"--replay", "captures/site 12.cap"}, "site_12.cap"},
           Case{{"--port", "/dev/ttyUSB0", "--relay-id", "site-12.north_A"}, "site-12.north_A"},
           Case{{"--relay-id=x", "--demo"}, "x"},
       }) {
    const CommandLine line = parseCommandLine(c.arguments);
    ASSERT_EQ(line.action, CommandLine::Action::Run) << line.problem;
    EXPECT_EQ(line.relayId, c.relayId);
  }
}

TEST(CommandLine, ARelayIdThatCouldNotNameATopicOrAFileIsRefused) {
  for (const char* id : {"", "site/12", "site+", "#", "a b", "..", ".", "Zürich",
                         "12345678901234567890123456789012345678901234567890123456789012345"}) {
    const CommandLine line = parseCommandLine({"--relay-id", id});
    EXPECT_EQ(line.action, CommandLine::Action::Usage) << id;
    EXPECT_NE(line.problem.find("--relay-id"), std::string::npos) << line.problem;
  }
  EXPECT_EQ(parseCommandLine({"--relay-id"}).action, CommandLine::Action::Usage);
}

TEST(CommandLine, TheMetricsListenOnTheLoopbackUnlessAnAddressIsGiven) {
  struct Case {
    std::vector<std::string> arguments;
    const char* listensOn;
  };
  for (const Case& c : {
           Case{{"--metrics", "9464"}, "127.0.0.1:9464"},
           Case{{"--metrics=0.0.0.0:9100", "--demo"}, "0.0.0.0:9100"},
           Case{{"--demo", "--metrics", "[::]:9464"}, "[::]:9464"},
           Case{{"--replay", "site.cap", "--metrics", "[::1]:1"}, "[::1]:1"},
       }) {
    const CommandLine line = parseCommandLine(c.arguments);
    ASSERT_EQ(line.action, CommandLine::Action::Run) << line.problem;
    ASSERT_TRUE(line.metrics);
    EXPECT_EQ(line.metrics->text(), c.listensOn);
  }
  EXPECT_FALSE(parseCommandLine({"--demo"}).metrics);
  for (const char* wrong : {"", "0", "65536", "localhost:9464", "::1:9464", "[::1]"}) {
    const CommandLine line = parseCommandLine({"--metrics", wrong});
    EXPECT_EQ(line.action, CommandLine::Action::Usage) << wrong;
    EXPECT_TRUE(line.problem.starts_with("--metrics")) << line.problem;
  }
  EXPECT_EQ(parseCommandLine({"--metrics", "--demo"}).problem,
            "--metrics needs [ADDR:]PORT (the next argument '--demo' is an option)");
}

}  // namespace
}  // namespace rocof

namespace rocof {
namespace {

TEST(CommandLine, TheTrendsMinutesAndItsAsciiForm) {
  const CommandLine plain = parseCommandLine({});
  EXPECT_EQ(plain.trendMinutes, 2);
  EXPECT_FALSE(plain.trendAscii);
  const struct {
    std::vector<std::string> arguments;
    double minutes;
  } accepted[] = {{{"--trend-minutes", "0.5"}, 0.5},
                  {{"--trend-minutes=60"}, 60},
                  {{"--trend-minutes", "0"}, 0},
                  {{"--trend-minutes", "7.25", "--trend-ascii"}, 7.25}};
  for (const auto& c : accepted) {
    const CommandLine line = parseCommandLine(c.arguments);
    ASSERT_EQ(line.action, CommandLine::Action::Run) << c.arguments[0] << ": " << line.problem;
    EXPECT_EQ(line.trendMinutes, c.minutes) << c.arguments[0];
  }
  EXPECT_TRUE(parseCommandLine({"--trend-ascii"}).trendAscii);
  for (const std::vector<std::string>& refused :
       std::vector<std::vector<std::string>>{{"--trend-minutes", "0.4"},
                                             {"--trend-minutes", "61"},
                                             {"--trend-minutes", "-1"},
                                             {"--trend-minutes", "two"},
                                             {"--trend-minutes", "nan"},
                                             {"--trend-minutes"},
                                             {"--trend-minutes", "--demo"},
                                             {"--trend-ascii=yes"}}) {
    const CommandLine line = parseCommandLine(refused);
    EXPECT_EQ(line.action, CommandLine::Action::Usage) << refused.back();
    EXPECT_NE(line.problem.find("--trend-"), std::string::npos) << line.problem;
  }
  EXPECT_NE(usageText("rocof-viewer").find("--trend-minutes M"), std::string::npos);
}

TEST(CommandLine, TheMqttBrokerAndItsOptions) {
  const CommandLine line =
      parseCommandLine({"--demo", "--log", "j", "--mqtt", "mqtts://site7@broker:8884/grid",
                        "--mqtt-password-file", "pw", "--mqtt-every=5", "--mqtt-queue", "20",
                        "--mqtt-ca", "ca.pem", "--mqtt-cert", "c.pem", "--mqtt-key", "k.pem"});
  ASSERT_EQ(line.action, CommandLine::Action::Run) << line.problem;
  ASSERT_TRUE(line.mqtt);
  EXPECT_TRUE(line.mqtt->tls);
  EXPECT_EQ(line.mqtt->user, "site7");
  EXPECT_EQ(line.mqtt->port, 8884);
  EXPECT_EQ(line.mqtt->prefix, "grid");
  EXPECT_EQ(line.mqttPasswordFile, "pw");
  EXPECT_EQ(line.mqttEverySeconds, 5);
  EXPECT_EQ(line.mqttQueue, 20u);
  EXPECT_EQ(line.mqttCa, "ca.pem");
  EXPECT_EQ(line.mqttCert, "c.pem");
  EXPECT_EQ(line.mqttKey, "k.pem");

  const CommandLine plain = parseCommandLine({"--demo", "--mqtt", "mqtt://broker"});
  ASSERT_EQ(plain.action, CommandLine::Action::Run) << plain.problem;
  EXPECT_EQ(plain.mqttEverySeconds, 1);
  EXPECT_EQ(plain.mqttQueue, 10000u);
  EXPECT_FALSE(parseCommandLine({"--demo"}).mqtt);
}

TEST(CommandLine, MqttMistakesAreUsageErrorsThatNameTheFault) {
  struct Case {
    std::vector<std::string> arguments;
    const char* problemHolds;
  };
  for (const auto& c : {
           Case{{"--mqtt", "mqtt://u:secret@broker"}, "--mqtt-password-file"},
           Case{{"--mqtt", "broker:1883"}, "--mqtt: 'broker:1883' is not mqtt://"},
           Case{{"--mqtt", "mqtt://broker:99999"}, "not a number from 1 to 65535"},
           Case{{"--mqtt"}, "--mqtt needs a broker's URL"},
           Case{{"--mqtt-every", "2"}, "need --mqtt"},
           Case{{"--mqtt", "mqtt://b", "--mqtt-every", "0"}, "from 1 to 3600"},
           Case{{"--mqtt", "mqtt://b", "--mqtt-queue", "0"}, "from 1 to 1000000"},
           Case{{"--mqtt", "mqtt://b", "--mqtt-ca", "ca.pem"}, "mqtts://"},
           Case{{"--mqtt", "mqtts://b", "--mqtt-cert", "c.pem"}, "go together"},
           Case{{"--mqtt", "mqtts://b", "--mqtt-key", "k.pem"}, "go together"},
           Case{{"--mqtt", "mqtt://b", "--mqtt-password-file", "pw"}, "needs a user"},
           Case{{"--mqtt", "mqtt://b", "--relay-id", "a/b"}, "--relay-id"},
           Case{{"--mqtt", "mqtt://b", "--relay-id", "a+b"}, "--relay-id"},
           Case{{"--mqtt", "mqtt://b", "--relay-id", "#"}, "--relay-id"},
       }) {
    const CommandLine line = parseCommandLine(c.arguments);
    EXPECT_EQ(line.action, CommandLine::Action::Usage) << c.arguments.back();
    EXPECT_NE(line.problem.find(c.problemHolds), std::string::npos) << line.problem;
  }
}

}  // namespace
}  // namespace rocof
