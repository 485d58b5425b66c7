#include "platform/metrics_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "metrics/connection_cap.h"

namespace rocof {

// The open connections against the cap. libmicrohttpd's own limit stops
// it from accepting, which leaves a new client waiting in the listening
// queue; this count makes it accept and close at once instead.
struct ConnectionTable {
  unsigned cap = 0;
  std::atomic<unsigned> open{0};
};

namespace {

// The body bytes a request has sent so far, kept from the handler's first
// call to the request's end.
struct RequestState {
  std::size_t bodyBytes = 0;
};

MHD_Result send(MHD_Connection* connection, const HttpAnswer& answer) {
  MHD_Response* response = MHD_create_response_from_buffer(
      answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
  if (!answer.allow.empty()) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, answer.allow.c_str());
  }
  const MHD_Result queued =
      MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
  MHD_destroy_response(response);
  return queued;
}

MHD_Result handleRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                         const char* /*version*/, const char* /*upload*/, std::size_t* uploadSize,
                         void** requestState) {
  const auto& page = *static_cast<const MetricsPage*>(cls);
  auto* request = static_cast<RequestState*>(*requestState);
  if (request == nullptr) {
    // The first call comes with the headers only: a body announced too long
    // is refused before it is read.
    const char* length =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    if (length != nullptr && std::strtoull(length, nullptr, 10) > LongestRequestBody) {
      return send(connection, MetricsPage::tooLarge());
    }
    *requestState = new RequestState;
    return MHD_YES;
  }
  if (*uploadSize > 0) {
    // A body of unknown length is read and dropped up to the limit; beyond
    // it the connection is closed.
    request->bodyBytes += *uploadSize;
    *uploadSize = 0;
    return request->bodyBytes <= LongestRequestBody ? MHD_YES : MHD_NO;
  }
  return send(connection, page.answer(method, url));
}

void requestDone(void* /*cls*/, MHD_Connection* /*connection*/, void** requestState,
                 MHD_RequestTerminationCode /*how*/) {
  delete static_cast<RequestState*>(*requestState);
  *requestState = nullptr;
}

MHD_Result admit(void* cls, const sockaddr* /*address*/, socklen_t /*length*/) {
  const auto& table = *static_cast<const ConnectionTable*>(cls);
  return table.open.load() < table.cap ? MHD_YES : MHD_NO;
}

void countConnection(void* cls, MHD_Connection* /*connection*/, void** /*socketState*/,
                     MHD_ConnectionNotificationCode toe) {
  auto& table = *static_cast<ConnectionTable*>(cls);
  if (toe == MHD_CONNECTION_NOTIFY_STARTED) {
    ++table.open;
  } else if (toe == MHD_CONNECTION_NOTIFY_CLOSED) {
    --table.open;
  }
}

void ignoreLog(void* /*cls*/, const char* /*format*/, va_list /*arguments*/) {}

// Raises the soft limit of open files towards room for `connections`
// beside the reserve, as far as the hard limit allows, and gives the limit
// the viewer then runs under.
std::uint64_t makeRoomForConnections(unsigned connections) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return ReservedDescriptors;
  const auto wanted = static_cast<rlim_t>(descriptorsFor(connections));
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    rlimit raised = limit;
    raised.rlim_cur =
        (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted) ? wanted : limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? std::numeric_limits<std::uint64_t>::max()
                                         : static_cast<std::uint64_t>(limit.rlim_cur);
}

// A listening socket on the address, or -1 and `problem`.
int listenOn(const ListenAddress& address, std::string& problem) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (address.ipv6) {
    auto& in6 = reinterpret_cast<sockaddr_in6&>(storage);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(address.port);
    if (inet_pton(AF_INET6, address.host.c_str(), &in6.sin6_addr) != 1) {
      problem = "'" + address.host + "' is not an IPv6 address";
      return -1;
    }
    length = sizeof in6;
  } else {
    auto& in4 = reinterpret_cast<sockaddr_in&>(storage);
    in4.sin_family = AF_INET;
    in4.sin_port = htons(address.port);
    if (inet_pton(AF_INET, address.host.c_str(), &in4.sin_addr) != 1) {
      problem = "'" + address.host + "' is not an IPv4 address";
      return -1;
    }
    length = sizeof in4;
  }
  const int fd = socket(address.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    problem = std::string("cannot make a socket: ") + std::strerror(errno);
    return -1;
  }
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0 ||
      listen(fd, SOMAXCONN) != 0) {
    const int error = errno;
    close(fd);
    problem = std::string(std::strerror(error));
    if (error == EACCES && address.port < 1024) {
      problem += " (a port below 1024 needs privileges)";
    }
    return -1;
  }
  return fd;
}

}  // namespace

Result<std::unique_ptr<MetricsServer>> MetricsServer::start(const ListenAddress& address,
                                                            const MetricsPage& page,
                                                            MetricsServerLimits limits) {
  const auto refuse = [&](const std::string& why) {
    return Result<std::unique_ptr<MetricsServer>>::failure("--metrics: cannot listen on " +
                                                           address.text() + ": " + why);
  };
  std::string why;
  const int fd = listenOn(address, why);
  if (fd < 0) return refuse(why);
  // The table is capped below the limit of open files, so that a crowd of
  // clients fills the table, which then refuses the next one, and never
  // takes the descriptors the journal and the records need.
  const ConnectionCap cap =
      connectionCap(limits.connections, makeRoomForConnections(limits.connections));
  auto table = std::make_unique<ConnectionTable>();
  table->cap = cap.connections;
  // libmicrohttpd's own limit lies beyond the cap, so that it goes on
  // accepting, and admit() refuses.
  MHD_Daemon* daemon = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, 0, &admit, table.get(), &handleRequest,
      const_cast<MetricsPage*>(&page), MHD_OPTION_LISTEN_SOCKET, fd, MHD_OPTION_CONNECTION_LIMIT,
      cap.connections + 8, MHD_OPTION_NOTIFY_CONNECTION, &countConnection, table.get(),
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, cap.perAddress, MHD_OPTION_CONNECTION_TIMEOUT,
      static_cast<unsigned>(limits.idleTimeout.count()), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      limits.connectionMemory, MHD_OPTION_NOTIFY_COMPLETED, &requestDone, nullptr,
      MHD_OPTION_EXTERNAL_LOGGER, &ignoreLog, nullptr, MHD_OPTION_END);
  if (daemon == nullptr) {
    close(fd);
    return refuse("the HTTP server did not start");
  }
  return std::unique_ptr<MetricsServer>(new MetricsServer(daemon, std::move(table)));
}

MetricsServer::MetricsServer(MHD_Daemon* daemon, std::unique_ptr<ConnectionTable> table)
    : daemon_(daemon), table_(std::move(table)) {}

MetricsServer::~MetricsServer() {
  MHD_stop_daemon(daemon_);
}

}  // namespace rocof
