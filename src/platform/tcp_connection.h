#pragma once

#include <sys/socket.h>

#include <chrono>
#include <string>
#include <vector>

namespace rocof {

struct SocketAddress {
  sockaddr_storage address{};
  socklen_t length = 0;
};

struct Resolution {
  std::vector<SocketAddress> addresses;
  std::string failure;  // why there are none
};

// The addresses of a host name or address and a port, IPv6 and IPv4.
Resolution resolve(const std::string& host, int port);

struct Connection {
  int fd = -1;
  std::string failure;  // why there is none, as a reason for a sentence
};

// How long a connection may stay silent before the probes start, how far
// apart they go and how many go unanswered before it counts as lost: a
// server that vanished without a word is noticed within 25 seconds.
namespace keepalive {
constexpr int IdleSeconds = 10;
constexpr int IntervalSeconds = 5;
constexpr int Probes = 3;
constexpr int UnacknowledgedMs = 25000;
}  // namespace keepalive

// What the kernel keeps for a connection before TCP holds the server back:
// seconds of a serial line, and little to throw away when a server floods.
constexpr int ReceiveBufferBytes = 8192;

// Connects to the first of the addresses that answers, within `timeout` in
// all. The socket is non-blocking, closed on exec, with TCP keepalive and a
// receive buffer of ReceiveBufferBytes (the kernel doubles it). Gives
// up at once when `cancel` (a descriptor, or -1) becomes readable.
Connection connectTo(const std::vector<SocketAddress>& addresses, std::chrono::milliseconds timeout,
                     int cancel = -1);

}  // namespace rocof
