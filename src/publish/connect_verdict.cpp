#include "publish/connect_verdict.h"

namespace rocof {
namespace {

// MQTT 5's "unsupported protocol version".
constexpr int UnsupportedProtocolVersion = 0x84;
// MQTT 3.1.1's "unacceptable protocol version": how a broker that knows
// only 3.1.1 answers a CONNECT of MQTT 5.
constexpr int UnacceptableProtocolVersion = 1;

}  // namespace

ConnectVerdict connectVerdict(MqttProtocol spoken, int code) {
  if (code == 0) return ConnectVerdict::Accepted;
  if (spoken == MqttProtocol::V5 &&
      (code == UnsupportedProtocolVersion || code == UnacceptableProtocolVersion)) {
    return ConnectVerdict::TryOlderProtocol;
  }
  return ConnectVerdict::Refused;
}

}  // namespace rocof
