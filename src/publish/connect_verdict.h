#pragma once

#include "publish/broker_link.h"

namespace rocof {

// What the broker's answer to CONNECT means for the publisher.
enum class ConnectVerdict {
  Accepted,
  // A broker of MQTT 3.1.1 only, asked in MQTT 5: ask again at once in 3.1.1.
  TryOlderProtocol,
  Refused,
};

// The verdict on the answer `code` (MQTT 5's reason code, or 3.1.1's return
// code) to a CONNECT in `spoken`.
[[nodiscard]] ConnectVerdict connectVerdict(MqttProtocol spoken, int code);

}  // namespace rocof
