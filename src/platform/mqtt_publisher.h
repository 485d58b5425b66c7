#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "common/clock.h"
#include "common/measurement_set.h"
#include "publish/mqtt_settings.h"
#include "publish/publish_mailbox.h"
#include "publish/publisher.h"

namespace rocof {

class JournalOutbox;
class MosquittoClient;
class PublishSession;
class WakeEvent;

// Publishes the run's status, values and events to an MQTT broker with
// libmosquitto, from a thread of its own: the calls of the feed only copy
// into a `PublishMailbox` and never wait for the network. The thread does
// what its `PublishSession` decides: it connects again after every failure,
// with a growing pause; each refusal or loss is one line for `say`, the
// same line at most once a minute.
// Threads: the feed's calls, connected() and unsentEvents() from any thread,
// never waiting for the network; start(), finish() and the destructor from
// the thread that owns it.
class MqttPublisher final : public Publisher {
 public:
  MqttPublisher(MqttSettings settings, Clock& clock, Say say);
  ~MqttPublisher() override;
  MqttPublisher(const MqttPublisher&) = delete;
  MqttPublisher& operator=(const MqttPublisher&) = delete;

  // Reads the cursor and starts the thread. Empty on success, otherwise a
  // warning to tell (the run goes on).
  std::string start() override;

  void values(const MeasurementSet& values) override;
  void event(OutboxEvent event) override;
  void journalEvent(std::uint64_t seq) override;

  // Sends what it can within `longest`, then "offline", and ends. Returns a
  // sentence naming the events the broker did not acknowledge, or empty.
  std::string finish(std::chrono::milliseconds longest) override;
  // Whether finish() gave up on the thread (a connection that would not
  // end): the process must then end without destroying the publisher.
  bool stuck() const override { return stuck_; }

  // For a metrics endpoint, from any thread: whether the broker is
  // connected now, and how many events it has not yet acknowledged.
  bool connected() const override { return mailbox_.connected(); }
  std::uint64_t unsentEvents() const override { return mailbox_.unsentEvents(); }

 private:
  void run();

  MqttSettings settings_;
  Clock& clock_;
  Say say_;
  PublishMailbox mailbox_;
  std::unique_ptr<WakeEvent> wake_;
  std::unique_ptr<JournalOutbox> outbox_;
  std::unique_ptr<MosquittoClient> client_;
  std::unique_ptr<PublishSession> session_;
  bool stuck_ = false;
  std::thread thread_;
};

}  // namespace rocof
