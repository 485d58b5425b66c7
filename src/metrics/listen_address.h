#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rocof {

// Where the metrics endpoint listens: a numeric address and a port.
struct ListenAddress {
  std::string host;  // "127.0.0.1", "0.0.0.0", "::", "::1" (without brackets)
  bool ipv6 = false;
  std::uint16_t port = 0;
  // "127.0.0.1:9464", "[::]:9464".
  [[nodiscard]] std::string text() const;
};

struct ListenAddressParse {
  std::optional<ListenAddress> address;
  std::string problem;  // why not, when there is no address
};

// "[ADDR:]PORT": PORT from 1 to 65535 alone listens on 127.0.0.1; ADDR is a
// numeric IPv4 address, or an IPv6 address in brackets ("[::]:9464").
ListenAddressParse parseListenAddress(std::string_view text);

}  // namespace rocof
