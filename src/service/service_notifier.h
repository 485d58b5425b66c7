#pragma once

#include "common/text.h"

namespace rocof {

// The service manager that started the viewer, told of its state with
// lines of the form "READY=1", "STATUS=...", "WATCHDOG=1", "STOPPING=1"
// (several in one message, one per line).
class ServiceNotifier {
 public:
  virtual ~ServiceNotifier() = default;
  // Sends one message; false when it could not be sent.
  virtual bool notify(const Text& message) = 0;
};

}  // namespace rocof
