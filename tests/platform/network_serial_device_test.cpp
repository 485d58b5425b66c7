// The network port against small servers of the test's own on the loopback
// addresses: a raw stream, a scripted RFC 2217 server, a server that has
// gone, one that never answers, and one that keeps dropping the viewer.

#include "platform/network_serial_device.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/run_time_error.h"
#include "link/receive_queue.h"
#include "link/receive_tap.h"
#include "netport/line_pace.h"
#include "netport/ser2net_recordings.h"
#include "platform/tcp_connection.h"
#include "support/eventually.h"
#include "support/receive_queue_text.h"
#include "support/viewer_line_settings.h"

namespace rocof {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using testing::eventually;
using testing::take;
using testing::viewerSettings;

// A listening socket on a loopback address and a free port.
struct Listener {
  explicit Listener(bool onIpv6 = false, int backlog = 8) : ipv6(onIpv6) {
    fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage address{};
    socklen_t length = 0;
    if (ipv6) {
      auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
      in6.sin6_family = AF_INET6;
      in6.sin6_addr = in6addr_loopback;
      length = sizeof in6;
    } else {
      auto& in4 = reinterpret_cast<sockaddr_in&>(address);
      in4.sin_family = AF_INET;
      in4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof in4;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) std::abort();
    if (::listen(fd, backlog) != 0) std::abort();
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                      : reinterpret_cast<sockaddr_in&>(address).sin_port);
  }
  ~Listener() { close(); }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  // The next connection, or -1 after `limit`.
  int accept(std::chrono::milliseconds limit = 5000ms) const {
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(limit.count())) != 1) return -1;
    return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  }
  NetworkPort networkPort(NetworkPort::Protocol protocol, bool ignoreModemLines = false) const {
    NetworkPort network;
    network.protocol = protocol;
    network.host = ipv6 ? "::1" : "127.0.0.1";
    network.port = port;
    network.ignoreModemLines = ignoreModemLines;
    return network;
  }
  bool ipv6;
  int fd = -1;
  int port = 0;
};

// Reads what the viewer sends until `size` bytes have come or `limit` passed.
std::string receiveFrom(int fd, std::size_t size, std::chrono::milliseconds limit = 2000ms) {
  std::string got;
  const auto deadline = Clock::now() + limit;
  while (got.size() < size && Clock::now() < deadline) {
    pollfd readable{fd, POLLIN, 0};
    if (::poll(&readable, 1, 10) != 1) continue;
    char buffer[256];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// Reads what the viewer sends until `answer` has come, for five seconds at most.
bool answered(int fd, const std::string& answer) {
  std::string got;
  const auto deadline = Clock::now() + 5000ms;
  while (got.find(answer) == std::string::npos && Clock::now() < deadline) {
    got += receiveFrom(fd, 1, 10ms);
  }
  return got.find(answer) != std::string::npos;
}

void sendTo(int fd, const std::string& bytes) {
  ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(bytes.size()));
}

// Sends `bytes` and ends the connection as a server that refuses the
// viewer does: it stops sending, reads what the viewer sent until the viewer
// closes its end (or for a few seconds), then closes. Closing over unread
// bytes would reset the connection, and a reset may throw away what the
// viewer had not read yet.
void sendAndHangUp(int fd, const std::string& bytes) {
  sendTo(fd, bytes);
  ::shutdown(fd, SHUT_WR);
  const auto giveUp = Clock::now() + 5s;
  char drained[256];
  while (Clock::now() < giveUp) {
    pollfd look{fd, POLLIN, 0};
    if (::poll(&look, 1, 50) <= 0) continue;
    if (::recv(fd, drained, sizeof drained, 0) <= 0) break;
  }
  ::close(fd);
}

NetworkSerialDevice::Timing quick() {
  NetworkSerialDevice::Timing timing;
  timing.connectTimeout = 500ms;
  timing.firstPause = 20ms;
  timing.longestPause = 200ms;
  return timing;
}

TEST(NetworkSerialDevice, AConnectionRefusedAtTheStartIsAMissingPortWithTheReason) {
  for (const bool ipv6 : {false, true}) {
    Listener gone(ipv6);
    gone.close();  // nothing listens on its port any more
    NetworkSerialDevice device(gone.networkPort(NetworkPort::Protocol::ComPortControl), quick());
    ReceiveQueue queue;
    EXPECT_EQ(device.attach(1, queue), AttachOutcome::Missing);
    const std::string endpoint = (ipv6 ? "[::1]:" : "127.0.0.1:") + std::to_string(gone.port);
    EXPECT_EQ(device.attachFailure(), "cannot connect to " + endpoint + ": Connection refused");
    EXPECT_EQ(device.deviceName(1), "rfc2217://" + endpoint);
  }
}

TEST(NetworkSerialDevice, AServerThatNeverAnswersTimesOut) {
  // A listener whose one place in its queue is taken: the next connection
  // is never answered.
  Listener full(false, 0);
  const Connection first = connectTo(resolve("127.0.0.1", full.port).addresses, 1000ms);
  ASSERT_GE(first.fd, 0);
  NetworkSerialDevice device(full.networkPort(NetworkPort::Protocol::RawTcp), quick());
  ReceiveQueue queue;
  const auto started = Clock::now();
  EXPECT_EQ(device.attach(1, queue), AttachOutcome::Missing);
  EXPECT_GE(Clock::now() - started, 500ms);
  EXPECT_EQ(device.attachFailure(),
            "cannot connect to 127.0.0.1:" + std::to_string(full.port) + ": Connection timed out");

  // A connection attempt that is cancelled gives up at once.
  int cancel[2];
  ASSERT_EQ(::pipe(cancel), 0);
  ASSERT_EQ(::write(cancel[1], "x", 1), 1);
  const auto cancelledAt = Clock::now();
  const Connection cancelled =
      connectTo(resolve("127.0.0.1", full.port).addresses, 60000ms, cancel[0]);
  EXPECT_LT(Clock::now() - cancelledAt, 5000ms);
  EXPECT_EQ(cancelled.fd, -1);
  ::close(cancel[0]);
  ::close(cancel[1]);
  ::close(first.fd);
}

TEST(NetworkSerialDevice, TheConnectionHasKeepaliveThatNoticesAVanishedServerWithin30Seconds) {
  Listener server;
  const Connection connection = connectTo(resolve("localhost", server.port).addresses, 1000ms);
  ASSERT_GE(connection.fd, 0) << connection.failure;
  const auto option = [&](int level, int name) {
    int value = -1;
    socklen_t length = sizeof value;
    ::getsockopt(connection.fd, level, name, &value, &length);
    return value;
  };
  EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
  const int idle = option(IPPROTO_TCP, TCP_KEEPIDLE);
  const int interval = option(IPPROTO_TCP, TCP_KEEPINTVL);
  const int probes = option(IPPROTO_TCP, TCP_KEEPCNT);
  EXPECT_GT(idle, 0);
  EXPECT_LE(idle + interval * probes, 30);
  const int unacknowledged = option(IPPROTO_TCP, TCP_USER_TIMEOUT);
  EXPECT_GT(unacknowledged, 0);
  EXPECT_LE(unacknowledged, 30000);
  ::close(connection.fd);
}

TEST(NetworkSerialDevice, ARawPortGivesEveryByteAndSendsNothing) {
  Listener server;
  NetworkSerialDevice device(server.networkPort(NetworkPort::Protocol::RawTcp), quick());
  ReceiveQueue queue;
  ASSERT_EQ(device.attach(1, queue), AttachOutcome::Attached);
  const int client = server.accept();
  ASSERT_GE(client, 0);
  device.program(viewerSettings());
  const ModemLines lines = device.modemLines();
  EXPECT_TRUE(lines.cts && lines.dsr);
  const std::string stream = "\r9C40\xff\xff\xfb\r";
  sendTo(client, stream);
  ASSERT_TRUE(eventually([&] { return queue.count() == static_cast<int>(stream.size()); }));
  EXPECT_EQ(take(queue), stream);
  device.detach();
  EXPECT_EQ(receiveFrom(client, 1), "") << "the viewer sent something";
  ::close(client);
}

TEST(NetworkSerialDevice, Rfc2217NegotiatesReportsModemLinesAndNegotiatesAgainAfterADrop) {
  Listener server(true);
  NetworkSerialDevice device(server.networkPort(NetworkPort::Protocol::ComPortControl), quick());
  ReceiveQueue queue;
  ASSERT_EQ(device.attach(1, queue), AttachOutcome::Attached);
  int client = server.accept();
  ASSERT_GE(client, 0);
  device.program(viewerSettings());
  EXPECT_EQ(testing::asHex(receiveFrom(client, testing::ViewerOffers.size())),
            testing::asHex(testing::ViewerOffers));
  EXPECT_FALSE(device.modemLines().cts);
  sendTo(client, testing::ser2net::Greeting);
  const std::string replies = testing::hexBytes("ff fe 01") + testing::ViewerRequests;
  EXPECT_EQ(testing::asHex(receiveFrom(client, replies.size())), testing::asHex(replies));
  sendTo(client, testing::hexBytes("ff fa 2c 6b 30 ff f0") + testing::ser2net::DataWithTwo255);
  ASSERT_TRUE(eventually([&] { return queue.count() == 8; }));
  EXPECT_EQ(take(queue), "\r9C40\xff\xff\r");
  const ModemLines lines = device.modemLines();
  EXPECT_TRUE(lines.cts && lines.dsr);

  sendTo(client, "\r9C40\r03");  // a report cut short by the drop
  ASSERT_TRUE(eventually([&] { return queue.count() == 8; }));
  EXPECT_EQ(queue.pendingLinkError(), 0);
  ::close(client);  // the server restarts
  ASSERT_TRUE(eventually([&] { return queue.pendingLinkError() == ErrorCode::DeviceIoError; }))
      << "the gap does not fail the window that would join both sides of it";
  EXPECT_EQ(device.presence().lost, 1);
  take(queue);
  queue.takePendingError();
  client = server.accept();
  ASSERT_GE(client, 0) << "no new connection";
  EXPECT_EQ(testing::asHex(receiveFrom(client, testing::ViewerOffers.size())),
            testing::asHex(testing::ViewerOffers));
  sendTo(client, testing::ser2net::Greeting + "again");
  ASSERT_TRUE(eventually([&] { return queue.count() == 5; }));
  EXPECT_EQ(take(queue), "again");
  EXPECT_EQ(device.reconnectCount(), 1);
  EXPECT_EQ(device.presence().lost, 1);
  EXPECT_EQ(device.presence().back, 1);
  device.detach();
  ::close(client);
}

// Counts what the receiver takes from the line, as a capture sees it.
struct CountingTap final : ReceiveTap {
  void started(const LineSettings&) override {}
  void received(const std::uint8_t*, std::size_t count) override { taken += count; }
  void lineError() override {}
  void portLost() override {}
  void portBack() override {}
  std::atomic<std::size_t> taken{0};
};

TEST(NetworkSerialDevice, AFloodIsTakenAtNoMoreThanAFewTimesTheLinesPace) {
  Listener server;
  NetworkSerialDevice device(server.networkPort(NetworkPort::Protocol::RawTcp), quick());
  CountingTap tap;
  device.setReceiveTap(&tap);
  ReceiveQueue queue;
  ASSERT_EQ(device.attach(1, queue), AttachOutcome::Attached);
  const int client = server.accept();
  ASSERT_GE(client, 0);
  std::atomic<bool> flooding{true};
  std::thread flood([&] {
    const std::string reports(4096, 'x');
    while (flooding) {
      pollfd writable{client, POLLOUT, 0};
      if (::poll(&writable, 1, 10) == 1) {
        (void)::send(client, reports.data(), reports.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      }
    }
  });
  const auto began = Clock::now();
  device.program(viewerSettings());
  // Nobody takes from the queue: it overflows, and the receiver goes on at
  // its pace. A burst, then four times the line's 872.7 characters a second.
  const bool some = eventually([&] { return tap.taken >= 2000; }, {10s, 2ms});
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  const double taken = static_cast<double>(tap.taken);
  flooding = false;
  flood.join();
  device.detach();
  ::close(client);
  ASSERT_TRUE(some) << "the flood was not taken";
  EXPECT_LE(taken, LinePace::Burst + 4 * 9600.0 / 11 * seconds + 64)
      << taken << " characters in " << seconds << " s";
  EXPECT_EQ(queue.pendingLinkError(), ErrorCode::QueueOverflow);
}

TEST(NetworkSerialDevice, AServerThatClosesAtOnceIsADropNotModemLinesDown) {
  Listener server;
  NetworkSerialDevice device(server.networkPort(NetworkPort::Protocol::ComPortControl), quick());
  ReceiveQueue queue;
  ASSERT_EQ(device.attach(1, queue), AttachOutcome::Attached);
  device.program(viewerSettings());
  const int client = server.accept();
  ASSERT_GE(client, 0);
  EXPECT_FALSE(device.modemLines().cts) << "lines the server has not told yet";
  ::close(client);
  ASSERT_TRUE(eventually([&] { return device.presence().lost == 1; }));
  const ModemLines lines = device.modemLines();
  EXPECT_TRUE(lines.cts && lines.dsr) << "the handshake fails on a dropped connection";
  const int again = server.accept();
  EXPECT_GE(again, 0) << "not made again";
  device.detach();
  if (again >= 0) ::close(again);
}

TEST(NetworkSerialDevice, AServerThatKeepsDroppingTheViewerIsTriedAfterGrowingPauses) {
  Listener server;
  NetworkSerialDevice device(server.networkPort(NetworkPort::Protocol::ComPortControl), quick());
  ReceiveQueue queue;
  ASSERT_EQ(device.attach(1, queue), AttachOutcome::Attached);
  device.program(viewerSettings());
  std::vector<Clock::time_point> accepted;
  for (int i = 0; i < 5; ++i) {
    const int client = server.accept();
    ASSERT_GE(client, 0) << "attempt " << i;
    accepted.push_back(Clock::now());
    sendAndHangUp(client, testing::ser2net::PortInUse);
  }
  device.detach();
  // 20, 40, 80 and 160 ms at least; the text before each close is noise.
  for (std::size_t i = 1; i < accepted.size(); ++i) {
    EXPECT_GE(accepted[i] - accepted[i - 1], 20ms * (1 << (i - 1))) << "pause " << i;
  }
  EXPECT_NE(take(queue).find("Port already in use\r\n"), std::string::npos);
}

TEST(NetworkSerialDevice, DetachEndsAReconnectAttemptAtOnce) {
  Listener full(false, 0);
  NetworkSerialDevice::Timing timing = quick();
  timing.connectTimeout = 60000ms;
  NetworkSerialDevice device(full.networkPort(NetworkPort::Protocol::RawTcp), timing);
  ReceiveQueue queue;
  ASSERT_EQ(device.attach(1, queue), AttachOutcome::Attached);
  device.program(viewerSettings());
  const int client = full.accept();
  ASSERT_GE(client, 0);
  // The listener's one place is taken again, then the viewer is dropped: its
  // next attempt is never answered.
  const Connection blocker = connectTo(resolve("127.0.0.1", full.port).addresses, 1000ms);
  ASSERT_GE(blocker.fd, 0);
  ::close(client);
  ASSERT_TRUE(eventually([&] { return device.reconnectAttempts() >= 1; })) << "not begun";
  const auto started = Clock::now();
  device.detach();
  EXPECT_LT(Clock::now() - started, 5000ms);
  ::close(blocker.fd);
}

TEST(NetworkSerialDevice, AWaitForAWindowEndsAtTheCharacterThatCompletesIt) {
  Listener server;
  NetworkSerialDevice device(server.networkPort(NetworkPort::Protocol::ComPortControl), quick());
  ReceiveQueue queue;
  ASSERT_EQ(device.attach(1, queue), AttachOutcome::Attached);
  const int client = server.accept();
  ASSERT_GE(client, 0);
  device.program(viewerSettings());
  sendTo(client, testing::ser2net::Greeting + "ab");
  ASSERT_TRUE(eventually([&] { return queue.count() == 2; }));

  std::atomic<int> countAtEnd{-1};
  std::thread waiter([&] {
    device.awaitCharacters(queue, 62);
    countAtEnd = queue.count();
  });
  // 59 characters in pieces, with bytes that are not characters among them:
  // a line-state notification and a doubled 255.
  sendTo(client, std::string(30, 'x'));
  sendTo(client, testing::hexBytes("ff fa 2c 6a 00 ff f0 ff ff"));
  for (int i = 0; i < 28; ++i) {
    sendTo(client, "y");
    std::this_thread::sleep_for(1ms);
  }
  // A question the viewer answers as soon as it reads it (DO TERMINAL-TYPE,
  // refused): once the answer is back, the receiver has taken everything
  // sent before it, and whatever would end the wait early has happened.
  sendTo(client, testing::hexBytes("ff fd 18"));
  EXPECT_TRUE(answered(client, testing::hexBytes("ff fc 18")));
  EXPECT_EQ(queue.count(), 61);
  EXPECT_EQ(device.presence().lost, 0);
  EXPECT_EQ(countAtEnd.load(), -1) << "the wait ended before the window was complete";
  sendTo(client, "z");
  const bool ended = eventually([&] { return countAtEnd.load() != -1; }, {2000ms, 2ms});
  if (!ended) queue.wake();  // lets the test end
  waiter.join();
  EXPECT_TRUE(ended) << "the wait did not end at the character that completes the window";
  EXPECT_EQ(countAtEnd.load(), 62);
  EXPECT_EQ(take(queue), "ab" + std::string(30, 'x') + "\xff" + std::string(28, 'y') + "z");

  // Nobody waits now: each piece is stored as it comes.
  sendTo(client, "1");
  EXPECT_TRUE(eventually([&] { return queue.count() == 1; }));
  device.detach();
  ::close(client);
}

}  // namespace
}  // namespace rocof
