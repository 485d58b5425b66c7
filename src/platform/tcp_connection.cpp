#include "platform/tcp_connection.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace rocof {
namespace {

void setOption(int fd, int level, int name, int value) {
  (void)::setsockopt(fd, level, name, &value, sizeof value);
}

void keepAlive(int fd) {
  setOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
  setOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, keepalive::IdleSeconds);
  setOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, keepalive::IntervalSeconds);
  setOption(fd, IPPROTO_TCP, TCP_KEEPCNT, keepalive::Probes);
  // Also when something sent is never acknowledged.
  setOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, keepalive::UnacknowledgedMs);
  // Negotiation goes out at once, not after the next acknowledgement.
  setOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
}

enum class Wait { Done, TimedOut, Cancelled };

Wait awaitConnect(int fd, int cancel, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Wait::TimedOut;
    std::array<pollfd, 2> watched{pollfd{fd, POLLOUT, 0}, pollfd{cancel, POLLIN, 0}};
    const int ready = ::poll(watched.data(), cancel >= 0 ? 2 : 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Wait::Done;  // the error shows in SO_ERROR
    if (cancel >= 0 && watched[1].revents != 0) return Wait::Cancelled;
    if (watched[0].revents != 0) return Wait::Done;
  }
}

}  // namespace

Resolution resolve(const std::string& host, int port) {
  Resolution result;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int status = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (status != 0) {
    result.failure = status == EAI_NONAME   ? "no such host"
                     : status == EAI_SYSTEM ? std::strerror(errno)
                                            : ::gai_strerror(status);
    return result;
  }
  for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
    SocketAddress address;
    std::memcpy(&address.address, entry->ai_addr, entry->ai_addrlen);
    address.length = entry->ai_addrlen;
    result.addresses.push_back(address);
  }
  ::freeaddrinfo(found);
  if (result.addresses.empty()) result.failure = "no such host";
  return result;
}

Connection connectTo(const std::vector<SocketAddress>& addresses, std::chrono::milliseconds timeout,
                     int cancel) {
  Connection result;
  result.failure = "no address to connect to";
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (const SocketAddress& address : addresses) {
    const int fd =
        ::socket(address.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      result.failure = std::strerror(errno);
      continue;
    }
    keepAlive(fd);
    // Before the connection is made, so that the window offered fits it.
    setOption(fd, SOL_SOCKET, SO_RCVBUF, ReceiveBufferBytes);
    int error = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0) {
      error = errno;
      if (error == EINPROGRESS) {
        switch (awaitConnect(fd, cancel, deadline)) {
          case Wait::TimedOut:
            error = ETIMEDOUT;
            break;
          case Wait::Cancelled:
            ::close(fd);
            result.failure = "cancelled";
            return result;
          case Wait::Done: {
            socklen_t length = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
            break;
          }
        }
      }
    }
    if (error == 0) {
      result.fd = fd;
      result.failure.clear();
      return result;
    }
    ::close(fd);
    result.failure = std::strerror(error);
    if (error == ETIMEDOUT) return result;  // the time is used up
  }
  return result;
}

}  // namespace rocof
