#include "netport/network_port.h"

#include <gtest/gtest.h>

namespace rocof {
namespace {

using Protocol = NetworkPort::Protocol;

TEST(NetworkPort, OnlyTextsWithASchemeSeparatorAreUrls) {
  EXPECT_TRUE(namesNetworkPort("tcp://relay:7000"));
  EXPECT_TRUE(namesNetworkPort("nonsense://"));
  EXPECT_FALSE(namesNetworkPort("/dev/ttyUSB0"));
  EXPECT_FALSE(namesNetworkPort("relay:7000"));
  EXPECT_FALSE(namesNetworkPort("/tmp/odd:/name"));
}

TEST(NetworkPort, WellFormedUrls) {
  struct Case {
    const char* url;
    Protocol protocol;
    const char* host;
    int port;
    bool ignoreModemLines;
    const char* endpoint;
  } cases[] = {
      {"tcp://relay-box.example:7001", Protocol::RawTcp, "relay-box.example", 7001, false,
       "relay-box.example:7001"},
      {"socket://192.168.1.20:4001", Protocol::RawTcp, "192.168.1.20", 4001, false,
       "192.168.1.20:4001"},
      {"TCP://localhost:1", Protocol::RawTcp, "localhost", 1, false, "localhost:1"},
      {"tcp://[::1]:65535", Protocol::RawTcp, "::1", 65535, false, "[::1]:65535"},
      {"rfc2217://10.0.0.5:2217", Protocol::ComPortControl, "10.0.0.5", 2217, false,
       "10.0.0.5:2217"},
      {"rfc2217://[fe80::1:2]:7002?ign_modem", Protocol::ComPortControl, "fe80::1:2", 7002, true,
       "[fe80::1:2]:7002"},
      {"rfc2217://[fe80::1%eth0]:7002", Protocol::ComPortControl, "fe80::1%eth0", 7002, false,
       "[fe80::1%eth0]:7002"},
      {"rfc2217://srv:7002?ign_set_control", Protocol::ComPortControl, "srv", 7002, false,
       "srv:7002"},
      {"rfc2217://srv:7002?ign_set_control&ign_modem", Protocol::ComPortControl, "srv", 7002, true,
       "srv:7002"},
      {"rfc2217://srv:007002", Protocol::ComPortControl, "srv", 7002, false, "srv:7002"},
  };
  for (const Case& c : cases) {
    const NetworkPortParse parsed = parseNetworkPort(c.url);
    ASSERT_TRUE(parsed.port) << c.url << ": " << parsed.problem;
    EXPECT_EQ(parsed.port->protocol, c.protocol) << c.url;
    EXPECT_EQ(parsed.port->host, c.host) << c.url;
    EXPECT_EQ(parsed.port->port, c.port) << c.url;
    EXPECT_EQ(parsed.port->ignoreModemLines, c.ignoreModemLines) << c.url;
    EXPECT_EQ(parsed.port->endpoint(), c.endpoint) << c.url;
  }
}

TEST(NetworkPort, TheUrlOfAPortParsesBackToIt) {
  for (const char* url : {"socket://h:1", "rfc2217://[::1]:7002?ign_modem", "rfc2217://h:2"}) {
    const NetworkPort port = *parseNetworkPort(url).port;
    const NetworkPortParse again = parseNetworkPort(port.url());
    ASSERT_TRUE(again.port) << port.url();
    EXPECT_EQ(*again.port, port);
  }
}

TEST(NetworkPort, MalformedUrlsNameWhatIsWrong) {
  struct Case {
    const char* url;
    const char* problem;
  } cases[] = {
      {"tcp://relay", "no port"},
      {"tcp://relay:", "no port"},
      {"tcp://:7000", "no host"},
      {"tcp://[::1]", "no port"},
      {"tcp://[::1", "without its ']'"},
      {"tcp://[relay]:7000", "no IPv6 address"},
      {"tcp://[fe80::1%]:7000", "no IPv6 address"},
      {"tcp://[fe80::1%e/0]:7000", "no IPv6 address"},
      {"tcp://[::1]x:7000", "after the host"},
      {"tcp://::1:7000", "outside brackets"},
      {"tcp://relay:0", "out of range"},
      {"tcp://relay:65536", "out of range"},
      {"tcp://relay:99999999999999999999", "out of range"},
      {"tcp://relay:-1", "not a number"},
      {"tcp://relay:70a", "not a number"},
      {"tcp://relay:7000/path", "not a number"},
      {"tcp://re lay:7000", "no host name"},
      {"udp://relay:7000", "unknown scheme 'udp'"},
      {"://relay:7000", "unknown scheme ''"},
      {"tcp://relay:7000?ign_modem", "does not take"},
      {"rfc2217://relay:7000?baudrate=9600", "unknown option 'baudrate=9600'"},
      {"rfc2217://relay:7000?ign_modem=1", "unknown option 'ign_modem=1'"},
      {"rfc2217://relay:7000?", "empty option"},
      {"rfc2217://relay:7000?ign_modem&&ign_set_control", "empty option"},
  };
  for (const Case& c : cases) {
    const NetworkPortParse parsed = parseNetworkPort(c.url);
    EXPECT_FALSE(parsed.port) << c.url;
    EXPECT_NE(parsed.problem.find(c.problem), std::string::npos)
        << c.url << " gave: " << parsed.problem;
    EXPECT_NE(parsed.problem.find(std::string("'") + c.url + "'"), std::string::npos)
        << "the problem does not quote the URL: " << parsed.problem;
  }
}

}  // namespace
}  // namespace rocof
