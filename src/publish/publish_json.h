#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/measurement_set.h"
#include "common/real.h"
#include "publish/outbox_event.h"

namespace rocof {

// The text in double quotes as JSON writes a string: quotes, backslashes and
// control characters escaped, bytes above 0x7e passed as they are when they
// form UTF-8, each other byte as U+FFFD.
std::string jsonString(std::string_view text);

// The newest values, published on the values topic:
// {"time":"2026-12-24T07:29:09.123Z","frequency_hz":50.01,...,"clock":"synced"}
// with the six values in the order and names of the journal's values file.
std::string valuesJson(std::int64_t unixMs, const MeasurementSet& values, bool clockSynchronized);

// What an event's JSON says beside the row itself.
struct EventNotes {
  bool historical = false;           // sent late because the broker was away
  std::uint64_t lost = 0;            // events before it dropped from a full queue
  std::uint64_t unreadableRows = 0;  // journal rows before it that could not be read
};

// One event, published on the events topic:
// {"seq":12,"time":"...","event":"vector-trip","value":12.5,"frequency":49.9,
//  "message":"...","clock":"synced"}, then "historical":true, "lost":N and
// "unreadable_rows":N when the notes say so. A number the row does not have
// is null.
std::string eventJson(const OutboxEvent& event, const EventNotes& notes = {});

}  // namespace rocof
