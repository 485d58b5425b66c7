#pragma once

#include <optional>

#include "common/real.h"
#include "common/text.h"

namespace rocof {

// What the service manager shows of the run (systemctl status).
struct ServiceStatus {
  enum class Port { Opening, Open, Lost };
  Text port;  // the device that stands for the port
  Port state = Port::Opening;
  std::optional<Real> frequency;  // of the latest report shown
  int trips = 0;                  // since the run began
};

// "port /dev/ttyUSB0 open, 49.99625 Hz, 2 trips", "port /dev/ttyUSB0 lost,
// last 49.99625 Hz, 2 trips", "port /dev/ttyUSB0 opening"; the port's name
// escaped (escapedText), so that the text stays one line.
[[nodiscard]] Text statusText(const ServiceStatus& status);

}  // namespace rocof
