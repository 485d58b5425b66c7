#include "metrics/listen_address.h"

#include "common/whole_number.h"

namespace rocof {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Four decimal numbers from 0 to 255, without leading zeros.
bool isIpv4(std::string_view text) {
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    const std::size_t from = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    const std::string_view part = text.substr(from, i - from);
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    if (!wholeNumber(part, 0, 255)) return false;
    ++parts;
    if (i == text.size()) return parts == 4;
    if (text[i] != '.' || parts == 4) return false;
    ++i;
  }
}

// Groups of one to four hex digits between colons, at most one "::", and
// eight groups in all (a "::" stands for one or more); the last two groups
// may be an IPv4 address.
bool isIpv6(std::string_view text) {
  const std::size_t gap = text.find("::");
  if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos) {
    return false;
  }
  int groups = 0;
  const auto countGroups = [&](std::string_view part, bool mayEndInIpv4) {
    if (part.empty()) return true;
    std::size_t from = 0;
    while (true) {
      const std::size_t colon = part.find(':', from);
      const std::string_view group = part.substr(from, colon - from);
      if (colon == std::string_view::npos && mayEndInIpv4 &&
          group.find('.') != std::string_view::npos) {
        if (!isIpv4(group)) return false;
        groups += 2;
        return true;
      }
      if (group.empty() || group.size() > 4) return false;
      for (const char c : group) {
        if (!isHexDigit(c)) return false;
      }
      ++groups;
      if (colon == std::string_view::npos) return true;
      from = colon + 1;
    }
  };
  if (gap == std::string_view::npos) return countGroups(text, true) && groups == 8;
  return countGroups(text.substr(0, gap), false) && countGroups(text.substr(gap + 2), true) &&
         groups <= 7;
}

}  // namespace

std::string ListenAddress::text() const {
  return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

ListenAddressParse parseListenAddress(std::string_view text) {
  ListenAddressParse parse;
  ListenAddress address{.host = "127.0.0.1"};
  std::string_view portText = text;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      parse.problem = "an IPv6 address goes in brackets before the port: [ADDR]:PORT";
      return parse;
    }
    address.host = std::string(text.substr(1, close - 1));
    address.ipv6 = true;
    if (!isIpv6(address.host)) {
      parse.problem = "'" + address.host + "' is not a numeric IPv6 address";
      return parse;
    }
    portText = text.substr(close + 2);
  } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    address.host = std::string(text.substr(0, colon));
    if (address.host.find(':') != std::string::npos) {
      parse.problem = "an IPv6 address goes in brackets before the port: [ADDR]:PORT";
      return parse;
    }
    if (!isIpv4(address.host)) {
      parse.problem = "'" + address.host + "' is not a numeric IPv4 address";
      return parse;
    }
    portText = text.substr(colon + 1);
  }
  const auto port = wholeNumber(portText, 1, 65535);
  if (!port) {
    parse.problem = "the port must be a whole number from 1 to 65535";
    return parse;
  }
  address.port = static_cast<std::uint16_t>(*port);
  parse.address = std::move(address);
  return parse;
}

}  // namespace rocof
