#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "control/run_event.h"
#include "service/service_notifier.h"
#include "service/service_status.h"

namespace rocof {

// Tells the service manager how the run stands: READY=1 once the port is
// open and watched, STATUS= with the port, its state, the latest frequency
// and the number of trips, and STOPPING=1 at the end. A change of the port
// (lost, back) is told at once; the reports' values at most once a second
// (`nowMillis` reads a steady clock), and only when the text changed. Each
// notification is one datagram sent on the program's thread, which never
// waits for the service manager to read it.
class ServiceOutput final : public RunOutput {
 public:
  static constexpr std::int64_t StatusEveryMs = 1000;

  ServiceOutput(ServiceNotifier& notifier, std::function<std::int64_t()> nowMillis)
      : notifier_(notifier), nowMillis_(std::move(nowMillis)) {}

  void event(const RunEvent& event) override;
  void sampled(const MeasurementSet& values) override;

 private:
  // Sends `first` (may be empty) and the status now.
  void tellStatus(const Text& first = {});

  ServiceNotifier& notifier_;
  std::function<std::int64_t()> nowMillis_;
  ServiceStatus status_;
  bool ready_ = false;
  Text told_;  // the status text sent last
  std::optional<std::int64_t> toldAt_;
};

}  // namespace rocof
