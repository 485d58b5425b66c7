#include "publish/broker_url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rocof {
namespace {

struct UrlCase {
  const char* text;
  bool tls;
  const char* user;
  const char* host;
  int port;
  const char* prefix;
};

TEST(BrokerUrl, ReadsEveryPartAndItsDefault) {
  const std::vector<UrlCase> cases = {
      {"mqtt://broker", false, "", "broker", 1883, "rocof"},
      {"mqtts://broker", true, "", "broker", 8883, "rocof"},
      {"mqtt://127.0.0.1:1884", false, "", "127.0.0.1", 1884, "rocof"},
      {"mqtt://site7@broker.example.net/grid/north", false, "site7", "broker.example.net", 1883,
       "grid/north"},
      {"mqtts://u@[::1]:8884/p", true, "u", "::1", 8884, "p"},
      {"mqtt://[fe80::1]", false, "", "fe80::1", 1883, "rocof"},
      {"mqtt://broker/", false, "", "broker", 1883, "rocof"},
      {"mqtt://broker/site//", false, "", "broker", 1883, "site"},
  };
  for (const auto& c : cases) {
    const BrokerUrlParse parse = parseBrokerUrl(c.text);
    ASSERT_TRUE(parse.url) << c.text << ": " << parse.problem;
    EXPECT_EQ(parse.url->tls, c.tls) << c.text;
    EXPECT_EQ(parse.url->user, c.user) << c.text;
    EXPECT_EQ(parse.url->host, c.host) << c.text;
    EXPECT_EQ(parse.url->port, c.port) << c.text;
    EXPECT_EQ(parse.url->prefix, c.prefix) << c.text;
  }
}

struct WrongCase {
  const char* text;
  const char* problemHolds;
};

TEST(BrokerUrl, RefusesAMalformedUrlNamingTheFault) {
  const std::vector<WrongCase> cases = {
      {"broker:1883", "is not mqtt://"},
      {"http://broker", "is not mqtt://"},
      {"mqtt://", "names no host"},
      {"mqtt://:1883", "names no host"},
      {"mqtt://broker:", "port after ':' is empty"},
      {"mqtt://broker:0", "not a number from 1 to 65535"},
      {"mqtt://broker:65536", "not a number from 1 to 65535"},
      {"mqtt://broker:18x3", "not a number from 1 to 65535"},
      {"mqtt://bro ker", "not a host name"},
      {"mqtt://@broker", "user name before '@' is empty"},
      {"mqtt://[::1", "no closing ']'"},
      {"mqtt://[::1]x", "only ':PORT'"},
      {"mqtt://[zz::1]", "not an IPv6 address"},
      {"mqtt://broker/a/+/b", "wildcard"},
      {"mqtt://broker/a#", "wildcard"},
      {"mqtt://broker/a//b", "empty level"},
      {"mqtt://broker/a b", "blank"},
  };
  for (const auto& c : cases) {
    const BrokerUrlParse parse = parseBrokerUrl(c.text);
    EXPECT_FALSE(parse.url) << c.text;
    EXPECT_NE(parse.problem.find(c.problemHolds), std::string::npos)
        << c.text << ": " << parse.problem;
  }
}

TEST(BrokerUrl, RefusesAPasswordWithTheAdviceWhereItBelongs) {
  for (const char* text : {"mqtt://user:secret@broker", "mqtts://user:@broker:8883/p"}) {
    const BrokerUrlParse parse = parseBrokerUrl(text);
    EXPECT_FALSE(parse.url) << text;
    EXPECT_NE(parse.problem.find("--mqtt-password-file"), std::string::npos) << parse.problem;
    EXPECT_NE(parse.problem.find("ROCOF_MQTT_PASSWORD"), std::string::npos) << parse.problem;
    EXPECT_EQ(parse.problem.find("secret"), std::string::npos) << parse.problem;
  }
}

TEST(BrokerUrl, TextNamesTheBrokerWithoutItsUser) {
  EXPECT_EQ(parseBrokerUrl("mqtt://me@broker").url->text(), "mqtt://broker:1883/rocof");
  EXPECT_EQ(parseBrokerUrl("mqtts://[::1]/a/b").url->text(), "mqtts://[::1]:8883/a/b");
}

}  // namespace
}  // namespace rocof
