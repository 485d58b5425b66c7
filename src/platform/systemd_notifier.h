#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "service/service_notifier.h"

namespace rocof {

// The service manager (systemd) as NOTIFY_SOCKET names it: each message is
// one datagram to its socket (sd_notify).
// Threads: notify() from any thread; each message is one datagram.
class SystemdNotifier final : public ServiceNotifier {
 public:
  // A notifier when NOTIFY_SOCKET is set; none otherwise, and then nothing
  // is ever sent.
  [[nodiscard]] static std::unique_ptr<SystemdNotifier> fromEnvironment();

  bool notify(const Text& message) override;

  // Sends a first status. Empty when it went; otherwise one line that says
  // why the manager cannot be told (the socket is missing, is no socket, or
  // refuses). The run goes on either way.
  [[nodiscard]] Problem check();

  // The interval of the manager's watchdog for this process (WATCHDOG_USEC,
  // with WATCHDOG_PID naming it); none without one. A setting that cannot
  // be read leaves a line in `problem`.
  [[nodiscard]] static std::optional<std::chrono::microseconds> watchdogInterval(
      std::string& problem);

 private:
  explicit SystemdNotifier(std::string socket) : socket_(std::move(socket)) {}
  std::string socket_;
};

}  // namespace rocof
