#pragma once

#include <chrono>
#include <string>

namespace rocof {

// The protocol a connection speaks: MQTT 5 first, 3.1.1 with a broker that
// knows no other.
enum class MqttProtocol { V5, V311 };

// One message for the broker.
struct MqttMessage {
  std::string topic;
  std::string payload;
  int qos = 0;
  bool retain = false;

  bool operator==(const MqttMessage&) const = default;
};

// A connection to make: its client id, protocol and keepalive, and the
// Last Will that the broker publishes when the connection drops.
struct ConnectRequest {
  std::string clientId;
  MqttProtocol protocol = MqttProtocol::V5;
  std::chrono::seconds keepalive{0};
  MqttMessage will;

  bool operator==(const ConnectRequest&) const = default;
};

// The MQTT client as a `PublishSession` drives it: what it hands over to
// be sent on the connection now made. The client's own thread calls it,
// also from within the client's reports to the session.
class BrokerLink {
 public:
  // A message handed to the client: the id of its delivery, or why the
  // client would not take it (the connection then counts as lost).
  struct Handed {
    bool taken = false;
    int id = 0;
    std::string problem;
  };

  virtual ~BrokerLink() = default;
  virtual Handed publish(const MqttMessage& message) = 0;
  // Whether bytes of earlier messages still wait for the socket.
  [[nodiscard]] virtual bool backlogged() const = 0;
  // Tells the broker that the connection ends in order (DISCONNECT).
  virtual void disconnect() = 0;
  // The connection is over (made, refused or lost): the client forgets it.
  virtual void close() = 0;
};

}  // namespace rocof
