#include "metrics/listen_address.h"

#include <gtest/gtest.h>

namespace rocof {
namespace {

TEST(ListenAddress, APortAloneListensOnTheLoopback) {
  struct Case {
    const char* text;
    const char* host;
    bool ipv6;
    std::uint16_t port;
  };
  for (const Case& c : {
           Case{"9464", "127.0.0.1", false, 9464},
           Case{"1", "127.0.0.1", false, 1},
           Case{"65535", "127.0.0.1", false, 65535},
           Case{"09464", "127.0.0.1", false, 9464},
           Case{"0.0.0.0:9100", "0.0.0.0", false, 9100},
           Case{"192.168.10.254:80", "192.168.10.254", false, 80},
           Case{"[::]:9464", "::", true, 9464},
           Case{"[::1]:9464", "::1", true, 9464},
           Case{"[fe80::1:2:3:4]:9464", "fe80::1:2:3:4", true, 9464},
           Case{"[2001:db8:0:0:0:0:0:1]:9464", "2001:db8:0:0:0:0:0:1", true, 9464},
           Case{"[::ffff:10.0.0.1]:9464", "::ffff:10.0.0.1", true, 9464},
       }) {
    const ListenAddressParse parse = parseListenAddress(c.text);
    ASSERT_TRUE(parse.address) << c.text << ": " << parse.problem;
    EXPECT_EQ(parse.address->host, c.host) << c.text;
    EXPECT_EQ(parse.address->ipv6, c.ipv6) << c.text;
    EXPECT_EQ(parse.address->port, c.port) << c.text;
  }
}

TEST(ListenAddress, WhatIsNotANumericAddressAndAPortIsRefusedWithTheReason) {
  struct Case {
    const char* text;
    const char* problem;
  };
  const char* port = "the port must be a whole number from 1 to 65535";
  const char* brackets = "an IPv6 address goes in brackets before the port: [ADDR]:PORT";
  for (const Case& c : {
           Case{"", port},
           Case{"0", port},
           Case{"65536", port},
           Case{"-1", port},
           Case{"94 64", port},
           Case{"127.0.0.1:", port},
           Case{"127.0.0.1:http", port},
           Case{"localhost:9464", "'localhost' is not a numeric IPv4 address"},
           Case{"256.0.0.1:9464", "'256.0.0.1' is not a numeric IPv4 address"},
           Case{"1.2.3:9464", "'1.2.3' is not a numeric IPv4 address"},
           Case{"1.2.3.4.5:9464", "'1.2.3.4.5' is not a numeric IPv4 address"},
           Case{"01.2.3.4:9464", "'01.2.3.4' is not a numeric IPv4 address"},
           Case{":9464", "'' is not a numeric IPv4 address"},
           Case{"::1:9464", brackets},
           Case{"[::1]", brackets},
           Case{"[::1]9464", brackets},
           Case{"[::1:9464", brackets},
           Case{"[]:9464", "'' is not a numeric IPv6 address"},
           Case{"[1::2::3]:9464", "'1::2::3' is not a numeric IPv6 address"},
           Case{"[12345::]:9464", "'12345::' is not a numeric IPv6 address"},
           Case{"[1:2:3:4:5:6:7]:9464", "'1:2:3:4:5:6:7' is not a numeric IPv6 address"},
           Case{"[1:2:3:4:5:6:7:8:9]:9464", "'1:2:3:4:5:6:7:8:9' is not a numeric IPv6 address"},
           Case{"[::g]:9464", "'::g' is not a numeric IPv6 address"},
           Case{"[127.0.0.1]:9464", "'127.0.0.1' is not a numeric IPv6 address"},
       }) {
    const ListenAddressParse parse = parseListenAddress(c.text);
    EXPECT_FALSE(parse.address) << c.text;
    EXPECT_EQ(parse.problem, c.problem) << c.text;
  }
}

}  // namespace
}  // namespace rocof
