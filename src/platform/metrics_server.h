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

// How much the endpoint takes on at once. A connection beyond the limit is
// closed at once; one that sends nothing for the timeout is closed; each
// connection's request (line and headers) must fit its memory, and a body
// longer than LongestRequestBody is refused.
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
  ~MetricsServer();
  MetricsServer(const MetricsServer&) = delete;
  MetricsServer& operator=(const MetricsServer&) = delete;

 private:
  explicit MetricsServer(MHD_Daemon* daemon) : daemon_(daemon) {}
  MHD_Daemon* daemon_;
};

}  // namespace rocof
