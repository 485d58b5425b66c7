#pragma once

#include "service/event_notice.h"

namespace rocof {

// Where the notices go. Told on the program's thread; an output never makes
// that thread wait for a reader.
class EventOutput {
 public:
  virtual ~EventOutput() = default;
  virtual void post(const EventNotice& notice) = 0;
};

}  // namespace rocof
