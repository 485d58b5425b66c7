#pragma once

#include <cstdint>
#include <optional>

#include "common/real.h"
#include "common/text.h"
#include "journal/journal_rows.h"

namespace rocof {

// One event of the run as it is told outside the viewer, on standard error
// or to the system journal: what the journal's event row holds, and the port.
struct EventNotice {
  EventKind kind = EventKind::Start;
  std::int64_t unixMs = 0;           // when it happened, from the run's clock
  Text message;                      // as the journal's message column holds it
  std::optional<Real> value;         // the tripped value, for a trip
  std::optional<Real> frequency;     // the frequency of the same report, for a trip
  Text port;                         // the device that stands for the port
  std::optional<std::uint64_t> seq;  // the journal's row, with --log, once written
  bool clockSynchronized = true;
  bool failed = false;  // of the end: the failure report ended the run
};

}  // namespace rocof
