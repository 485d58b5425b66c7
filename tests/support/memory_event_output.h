#pragma once

#include <vector>

#include "service/event_output.h"

namespace rocof::testing {

// Keeps every notice posted, in order.
class MemoryEventOutput final : public EventOutput {
 public:
  std::vector<EventNotice> notices;
  void post(const EventNotice& notice) override { notices.push_back(notice); }
};

}  // namespace rocof::testing
