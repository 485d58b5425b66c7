#include "netport/network_port.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace rocof {
namespace {

constexpr std::string_view Separator = "://";
constexpr int HighestPort = 65535;

std::string lowered(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

bool isHostNameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

// An IPv6 address, with a zone (the interface of a link-local address,
// "fe80::1%eth0") or without.
bool isIpv6Address(const std::string& text) {
  const std::size_t percent = text.find('%');
  if (percent != std::string::npos) {
    const std::string zone = text.substr(percent + 1);
    if (zone.empty() || !std::all_of(zone.begin(), zone.end(), isHostNameCharacter)) return false;
  }
  in6_addr address{};
  return ::inet_pton(AF_INET6, text.substr(0, percent).c_str(), &address) == 1;
}

std::vector<std::string_view> splitOptions(std::string_view text) {
  std::vector<std::string_view> options;
  for (;;) {
    const std::size_t end = text.find('&');
    options.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return options;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

std::string NetworkPort::endpoint() const {
  const bool bracketed = host.find(':') != std::string::npos;
  return (bracketed ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string NetworkPort::url() const {
  if (protocol == Protocol::RawTcp) return "tcp://" + endpoint();
  return "rfc2217://" + endpoint() + (ignoreModemLines ? "?ign_modem" : "");
}

bool namesNetworkPort(std::string_view text) {
  return text.find(Separator) != std::string_view::npos;
}

NetworkPortParse parseNetworkPort(std::string_view url) {
  const std::string quoted = "'" + std::string(url) + "'";
  const auto wrong = [&](const std::string& what) {
    return NetworkPortParse{std::nullopt, what + " in " + quoted};
  };
  const std::size_t separator = url.find(Separator);
  if (separator == std::string_view::npos) return wrong("no scheme");

  NetworkPort port;
  const std::string scheme = lowered(url.substr(0, separator));
  if (scheme == "tcp" || scheme == "socket") {
    port.protocol = NetworkPort::Protocol::RawTcp;
  } else if (scheme == "rfc2217") {
    port.protocol = NetworkPort::Protocol::ComPortControl;
  } else {
    return wrong("unknown scheme '" + scheme + "' (tcp://, socket:// or rfc2217://)");
  }

  std::string_view rest = url.substr(separator + Separator.size());
  std::string_view query;
  bool hasQuery = false;
  if (const std::size_t mark = rest.find('?'); mark != std::string_view::npos) {
    query = rest.substr(mark + 1);
    rest = rest.substr(0, mark);
    hasQuery = true;
  }

  // The host: [IPv6], or a name or IPv4 address up to the last colon.
  std::string_view portText;
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return wrong("an IPv6 address without its ']'");
    port.host = std::string(rest.substr(1, close - 1));
    if (!isIpv6Address(port.host)) return wrong("'" + port.host + "' is no IPv6 address");
    std::string_view after = rest.substr(close + 1);
    if (after.empty()) return wrong("no port (HOST:PORT)");
    if (after.front() != ':') return wrong("'" + std::string(after) + "' after the host");
    portText = after.substr(1);
  } else {
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return wrong("no port (HOST:PORT)");
    const std::string_view host = rest.substr(0, colon);
    if (host.find(':') != std::string_view::npos) {
      return wrong("an IPv6 address outside brackets ([ADDRESS]:PORT)");
    }
    port.host = std::string(host);
    if (!std::all_of(host.begin(), host.end(), isHostNameCharacter)) {
      return wrong("'" + port.host + "' is no host name or address");
    }
    portText = rest.substr(colon + 1);
  }
  if (port.host.empty()) return wrong("no host (HOST:PORT)");

  if (portText.empty()) return wrong("no port (HOST:PORT)");
  const bool digits =
      std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) return wrong("port '" + std::string(portText) + "' is not a number");
  const std::string_view significant =
      portText.substr(std::min(portText.find_first_not_of('0'), portText.size()));
  port.port = significant.size() > 5 ? HighestPort + 1 : std::stoi("0" + std::string(significant));
  if (port.port < 1 || port.port > HighestPort) {
    return wrong("port " + std::string(portText) + " out of range (1 to 65535)");
  }

  if (hasQuery) {
    if (port.protocol == NetworkPort::Protocol::RawTcp) {
      return wrong("options, which " + scheme + ":// does not take");
    }
    for (const std::string_view option : splitOptions(query)) {
      if (option == "ign_modem") {
        port.ignoreModemLines = true;
      } else if (option == "ign_set_control") {
        // Answers to the control requests are never awaited.
      } else if (option.empty()) {
        return wrong("an empty option");
      } else {
        return wrong("unknown option '" + std::string(option) + "' (ign_modem, ign_set_control)");
      }
    }
  }
  return NetworkPortParse{port, {}};
}

}  // namespace rocof
