#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/clock.h"
#include "publish/event_queue.h"
#include "publish/mqtt_settings.h"
#include "publish/publisher.h"

namespace rocof {

// Publishes the run's status, values and events to an MQTT broker with
// libmosquitto, from a thread of its own: the calls of the feed only copy
// and never wait for the network. It connects again after every failure,
// with a growing pause; each refusal or loss is one line for `say`, the
// same line at most once a minute.
class MqttPublisher final : public Publisher {
 public:
  MqttPublisher(MqttSettings settings, Clock& clock, Say say);
  ~MqttPublisher() override;
  MqttPublisher(const MqttPublisher&) = delete;
  MqttPublisher& operator=(const MqttPublisher&) = delete;

  // Reads the cursor and starts the thread. Empty on success, otherwise a
  // warning to tell (the run goes on).
  std::string start() override;

  void values(const std::array<Real, 6>& values) override;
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
  bool connected() const override { return connected_.load(); }
  std::uint64_t unsentEvents() const override;

 private:
  struct Connection;
  void run();
  // Wakes the client's thread from its wait on the broker's socket.
  void nudge();

  MqttSettings settings_;
  Clock& clock_;
  Say say_;
  std::unique_ptr<Connection> connection_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable ended_;
  std::optional<std::array<Real, 6>> newestValues_;
  bool valuesChanged_ = false;
  EventQueue queue_;
  bool firstJournalSeqSeen_ = false;
  bool rewind_ = false;
  bool stopping_ = false;
  bool threadEnded_ = false;
  bool stuck_ = false;
  std::chrono::steady_clock::time_point stopBy_;
  std::string unsentReport_;

  std::atomic<bool> connected_{false};
  std::atomic<std::uint64_t> newestJournalSeq_{0};
  std::atomic<std::uint64_t> newestReadSeq_{0};
  std::atomic<std::uint64_t> acknowledgedSeq_{0};
  std::atomic<std::size_t> inWindow_{0};
  // When the next values message is due (a steady clock's milliseconds).
  std::atomic<std::int64_t> valuesDueMs_{0};
  int wakeFd_ = -1;
  std::thread thread_;
};

}  // namespace rocof
