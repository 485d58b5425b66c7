#pragma once

#include <cstdint>

namespace rocof {

// Descriptors the endpoint leaves to the rest of the viewer: the port, the
// journal's files, the records being written, the capture, the broker's
// socket, the terminal and the service manager's sockets.
inline constexpr unsigned ReservedDescriptors = 128;

// How many HTTP connections the endpoint holds at once, in all and from one
// client address.
struct ConnectionCap {
  unsigned connections = 0;
  unsigned perAddress = 0;
};

// The cap under a limit of `descriptors` open files (the soft limit the
// viewer runs under): `configured` connections while they leave
// ReservedDescriptors free, else as many as do (half the limit at most when
// the limit is smaller than twice the reserve); one address takes half the
// connections at most, so a crowd from one host leaves room for another.
// A full table makes the endpoint refuse clients, never the viewer's files.
[[nodiscard]] ConnectionCap connectionCap(unsigned configured, std::uint64_t descriptors);

// The soft limit that holds `configured` connections beside the reserve.
[[nodiscard]] std::uint64_t descriptorsFor(unsigned configured);

}  // namespace rocof
