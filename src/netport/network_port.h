#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rocof {

// A serial port reached over the network, named by a URL in the style of
// pyserial: tcp://HOST:PORT (or socket://HOST:PORT) for a raw TCP stream,
// rfc2217://HOST:PORT[?OPTION[&OPTION...]] for Telnet with the COM port
// control option. HOST is a name, an IPv4 address or an IPv6 address in
// brackets.
struct NetworkPort {
  enum class Protocol { RawTcp, ComPortControl };

  Protocol protocol = Protocol::RawTcp;
  std::string host;  // without brackets
  int port = 0;
  // Skip the handshake test of CTS and DSR: the server's device has no
  // modem lines (rfc2217 only).
  bool ignoreModemLines = false;

  // HOST:PORT, an IPv6 address in brackets.
  [[nodiscard]] std::string endpoint() const;
  // The URL that names the port, options included.
  [[nodiscard]] std::string url() const;

  bool operator==(const NetworkPort&) const = default;
};

// Whether a --port text names a network port rather than a device path:
// anything with "://" in it.
[[nodiscard]] bool namesNetworkPort(std::string_view text);

struct NetworkPortParse {
  std::optional<NetworkPort> port;
  std::string problem;  // what is wrong with the URL, when there is no port
};

NetworkPortParse parseNetworkPort(std::string_view url);

}  // namespace rocof
