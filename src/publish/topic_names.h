#pragma once

#include <string>

namespace rocof {

// The topics of one relay: PREFIX/RELAY-ID/status, .../values, .../events.
struct TopicNames {
  std::string status;  // retained, QoS 1: "online", or "offline" (also the Last Will)
  std::string values;  // retained, QoS 0: the newest values as JSON
  std::string events;  // QoS 1: one JSON object per event

  // `prefix` without a '/' at either end; `relayId` a valid relay id.
  TopicNames(const std::string& prefix, const std::string& relayId);
};

}  // namespace rocof
