#pragma once

#include <array>
#include <cstdint>

#include "common/measurement_set.h"
#include "common/real.h"
#include "publish/outbox_event.h"

namespace rocof {

// What the run hands a publisher, from the program's thread. Each call only
// copies and wakes: none waits for the network.
class PublishFeed {
 public:
  virtual ~PublishFeed() = default;
  // The six values of the report just shown, in the order of the journal's
  // values file; the publisher stamps the newest when it sends them.
  virtual void values(const MeasurementSet& values) = 0;
  // An event of a run without a journal.
  virtual void event(OutboxEvent event) = 0;
  // The journal wrote an event row with this seq: the outbox has grown.
  virtual void journalEvent(std::uint64_t seq) = 0;
};

}  // namespace rocof
