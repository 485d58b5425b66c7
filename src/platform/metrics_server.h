#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "common/result.h"
#include "metrics/listen_address.h"
#include "metrics/metrics_page.h"

struct MHD_Daemon;

namespace rocof {

struct ConnectionTable;

// How much the endpoint takes on at once. The connections are capped below
// the limit of open files and per client address (connectionCap); a
// connection beyond the cap is closed at once; one that sends nothing for the timeout is closed;
// each connection's request (line and headers) must fit its memory, and a body longer than
// LongestRequestBody is refused.
struct MetricsServerLimits {
  unsigned connections = 2048;
  std::chrono::seconds idleTimeout{10};
  std::size_t connectionMemory = std::size_t{16} * 1024;
};

// The metrics endpoint over HTTP (libmicrohttpd), on a thread of its own
// that waits for every connection at once (epoll): a slow or silent client
// holds up no other, and the program's thread never waits for any of them.
// It answers from the page, which reads the snapshot.
// Threads: libmicrohttpd's own thread calls the page; the page must be safe to
// read from it until the server is destroyed.
class MetricsServer {
 public:
  // Listens on `address` and serves `page` until destroyed; the problem
  // says why it cannot listen ("... Address already in use").
  [[nodiscard]] static Result<std::unique_ptr<MetricsServer>> start(
      const ListenAddress& address, const MetricsPage& page, MetricsServerLimits limits = {});
  ~MetricsServer();  // stops the daemon before the table goes
  MetricsServer(const MetricsServer&) = delete;
  MetricsServer& operator=(const MetricsServer&) = delete;

 private:
  MetricsServer(MHD_Daemon* daemon, std::unique_ptr<ConnectionTable> table);
  MHD_Daemon* daemon_;
  std::unique_ptr<ConnectionTable> table_;
};

}  // namespace rocof
