#pragma once

#include <chrono>
#include <string>

#include "platform/wake_event.h"
#include "publish/broker_link.h"
#include "publish/mqtt_settings.h"
#include "publish/publish_session.h"

struct mosquitto;

namespace rocof {

// One connection at a time to the broker, with libmosquitto: it connects as
// a `PublishSession` asks, hands over its messages, waits on the socket, and
// reports to the session what the broker answered. It decides nothing: the
// session does.
// Threads: the publisher's thread alone; libmosquitto's callbacks, and with
// them the reports to the session, run on it within poll().
class MosquittoClient final : public BrokerLink {
 public:
  explicit MosquittoClient(const MqttSettings& settings);
  ~MosquittoClient() override;
  MosquittoClient(const MosquittoClient&) = delete;
  MosquittoClient& operator=(const MosquittoClient&) = delete;

  // The session that hears what happens (before the first connection).
  void reportTo(PublishSession& session) { session_ = &session; }

  // Makes a client and starts its connection. Empty on success, otherwise
  // why it could not be started.
  [[nodiscard]] std::string connect(const ConnectRequest& request);
  // Waits up to `wait` for the socket or for `wake` (taken when it woke
  // the wait), then lets libmosquitto read, write and keep the connection
  // alive. Empty on success, otherwise why the connection cannot go on.
  [[nodiscard]] std::string poll(std::chrono::milliseconds wait, WakeEvent& wake);

  Handed publish(const MqttMessage& message) override;
  [[nodiscard]] bool backlogged() const override;
  void disconnect() override;
  void close() override;

 private:
  std::string errorText(int code) const;

  // libmosquitto's callbacks.
  struct Callbacks;

  const MqttSettings& settings_;
  PublishSession* session_ = nullptr;
  mosquitto* client_ = nullptr;
  MqttProtocol protocol_ = MqttProtocol::V5;
  std::string lastLogError_;
};

}  // namespace rocof
