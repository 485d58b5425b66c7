#pragma once

#include <optional>
#include <string>

namespace rocof {

// Where the run's trips and values are published:
// mqtt://[USER@]HOST[:PORT][/PREFIX] or mqtts://... for TLS.
struct BrokerUrl {
  bool tls = false;
  std::string user;              // empty: no user name
  std::string host;              // a name, an IPv4 address, or an IPv6 address without brackets
  int port = 1883;               // 1883, or 8883 for mqtts, unless given
  std::string prefix = "rocof";  // the topics' first levels, without a '/' at either end

  // "mqtt://127.0.0.1:1883/rocof" (without the user), for what the run says.
  std::string text() const;
};

struct BrokerUrlParse {
  std::optional<BrokerUrl> url;
  std::string problem;  // why the text names no broker, when url is empty
};

// Reads a broker's URL; a password in it is refused with advice.
BrokerUrlParse parseBrokerUrl(const std::string& text);

}  // namespace rocof
