#include "platform/systemd_notifier.h"

#include <systemd/sd-daemon.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace rocof {

std::unique_ptr<SystemdNotifier> SystemdNotifier::fromEnvironment() {
  const char* socket = std::getenv("NOTIFY_SOCKET");
  if (socket == nullptr) return nullptr;
  return std::unique_ptr<SystemdNotifier>(new SystemdNotifier(socket));
}

bool SystemdNotifier::notify(const Text& message) {
  return ::sd_notify(0, message.c_str()) > 0;
}

Problem SystemdNotifier::check() {
  const int sent = ::sd_notify(0, "STATUS=starting");
  if (sent > 0) return {};
  const std::string reason = sent < 0 ? std::strerror(-sent) : "not set";
  return Problem("NOTIFY_SOCKET=" + socket_ + ": the service manager cannot be told (" + reason +
                 "); the run goes on without it");
}

std::optional<std::chrono::microseconds> SystemdNotifier::watchdogInterval(std::string& problem) {
  std::uint64_t usec = 0;
  const int enabled = ::sd_watchdog_enabled(0, &usec);
  if (enabled < 0) {
    const char* text = std::getenv("WATCHDOG_USEC");
    problem = std::string("WATCHDOG_USEC=") + (text ? text : "") + ": not a watchdog interval (" +
              std::strerror(-enabled) + "); the run goes on without the watchdog";
    return std::nullopt;
  }
  if (enabled == 0 || usec == 0) return std::nullopt;
  return std::chrono::microseconds(static_cast<std::chrono::microseconds::rep>(usec));
}

}  // namespace rocof
