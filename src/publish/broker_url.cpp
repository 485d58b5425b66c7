#include "publish/broker_url.h"

#include <cctype>

#include "common/whole_number.h"

namespace rocof {
namespace {

bool isHostCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_';
}

// A topic level of the prefix: not empty, and without the wildcards.
std::string prefixProblem(const std::string& prefix) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = prefix.find('/', start);
    const std::string level = prefix.substr(start, end - start);
    if (level.empty()) return "the topic prefix '" + prefix + "' has an empty level";
    for (const char c : level) {
      if (c == '+' || c == '#') return "the topic prefix '" + prefix + "' holds a wildcard";
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x21 || byte > 0x7e) {
        return "the topic prefix '" + prefix + "' holds a blank or a control character";
      }
    }
    if (end == std::string::npos) return {};
    start = end + 1;
  }
}

}  // namespace

std::string BrokerUrl::text() const {
  const bool v6 = host.find(':') != std::string::npos;
  return std::string(tls ? "mqtts://" : "mqtt://") + (v6 ? "[" + host + "]" : host) + ":" +
         std::to_string(port) + "/" + prefix;
}

BrokerUrlParse parseBrokerUrl(const std::string& text) {
  BrokerUrlParse parse;
  const auto fail = [&](std::string problem) {
    parse.problem = std::move(problem);
    return parse;
  };
  BrokerUrl url;
  std::string rest;
  if (text.starts_with("mqtt://")) {
    rest = text.substr(7);
  } else if (text.starts_with("mqtts://")) {
    url.tls = true;
    url.port = 8883;
    rest = text.substr(8);
  } else {
    return fail("'" + text + "' is not mqtt://[USER@]HOST[:PORT][/PREFIX] or mqtts://...");
  }
  const std::size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  if (slash != std::string::npos) {
    std::string prefix = rest.substr(slash + 1);
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    if (!prefix.empty()) {
      if (std::string problem = prefixProblem(prefix); !problem.empty()) return fail(problem);
      url.prefix = prefix;
    }
  }
  if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
    std::string user = authority.substr(0, at);
    authority = authority.substr(at + 1);
    if (user.find(':') != std::string::npos) {
      return fail(
          "a password does not belong in the URL, where others can read it: put it in a file "
          "given with --mqtt-password-file (readable by its owner only), or in the "
          "environment variable ROCOF_MQTT_PASSWORD");
    }
    if (user.empty()) return fail("the user name before '@' is empty");
    url.user = user;
  }
  std::string portText;
  if (authority.starts_with("[")) {
    const std::size_t close = authority.find(']');
    if (close == std::string::npos) return fail("the IPv6 address has no closing ']'");
    url.host = authority.substr(1, close - 1);
    const std::string after = authority.substr(close + 1);
    if (!after.empty()) {
      if (!after.starts_with(":")) return fail("after ']' only ':PORT' may follow");
      portText = after.substr(1);
      if (portText.empty()) return fail("the port after ':' is empty");
    }
    if (url.host.empty()) return fail("the IPv6 address is empty");
    for (const char c : url.host) {
      if (std::isxdigit(static_cast<unsigned char>(c)) == 0 && c != ':' && c != '.') {
        return fail("'" + url.host + "' is not an IPv6 address");
      }
    }
  } else {
    const std::size_t colon = authority.find(':');
    url.host = authority.substr(0, colon);
    if (colon != std::string::npos) {
      portText = authority.substr(colon + 1);
      if (portText.empty()) return fail("the port after ':' is empty");
    }
    if (url.host.empty()) return fail("the URL names no host");
    for (const char c : url.host) {
      if (!isHostCharacter(c)) return fail("'" + url.host + "' is not a host name or address");
    }
  }
  if (!portText.empty()) {
    const auto port = wholeNumber(portText, 1, 65535);
    if (!port) return fail("the port '" + portText + "' is not a number from 1 to 65535");
    url.port = static_cast<int>(*port);
  }
  parse.url = std::move(url);
  return parse;
}

}  // namespace rocof
