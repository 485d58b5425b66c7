#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "common/clock.h"
#include "publish/back_off.h"
#include "publish/broker_link.h"
#include "publish/cursor_cadence.h"
#include "publish/delivery_window.h"
#include "publish/event_outbox.h"
#include "publish/late_marker.h"
#include "publish/mqtt_settings.h"
#include "publish/publish_mailbox.h"
#include "publish/repeat_limit.h"
#include "publish/steady_time.h"
#include "publish/topic_names.h"

namespace rocof {

// What the publisher's thread does next.
struct SessionStep {
  enum class Kind {
    // No connection: wait for a wake (an event, the end) up to `wait`.
    Sleep,
    // Make a connection as `connect` says; report a failure to start it.
    Connect,
    // Wait up to `wait` on the broker's socket (and a wake), then let the
    // client read, write and keep the connection alive, reporting what
    // came and a failure.
    Poll,
    // The publisher is done.
    Finished,
  };
  Kind kind = Kind::Finished;
  std::chrono::milliseconds wait{0};
  ConnectRequest connect;

  static SessionStep sleep(std::chrono::milliseconds wait) { return {Kind::Sleep, wait, {}}; }
  static SessionStep connectAs(ConnectRequest request) {
    return {Kind::Connect, std::chrono::milliseconds(0), std::move(request)};
  }
  static SessionStep poll(std::chrono::milliseconds wait) { return {Kind::Poll, wait, {}}; }
  bool operator==(const SessionStep&) const = default;
};

// A publisher's decisions, as pure code: when to connect and in which
// protocol, what to send and in which order, when to give up a connection
// and how long to pause before the next, when to write the cursor, what to
// tell, and how to end. The client reports what happened (the broker's
// answers, acknowledgements, a lost connection); `next` answers what to do
// now, and the session hands messages to the `BrokerLink` itself.
//
// Threads: the publisher's thread alone (it may be made on another before
// that thread starts); it never waits and reads no clock, and it shares
// only the mailbox with other threads.
class PublishSession {
 public:
  using Say = std::function<void(const std::string&)>;

  // Events sent and not yet acknowledged, at the most: a broker that takes
  // and never acknowledges costs no more than these.
  static constexpr std::size_t WindowSize = 256;
  static constexpr std::chrono::seconds Keepalive{30};
  // The longest wait on the socket: the keepalive, the connect timeout and
  // rows that the journal's writer made are seen within it.
  static constexpr std::chrono::milliseconds LongestPoll{1000};
  // The wait while the delivery window is full, and at the end.
  static constexpr std::chrono::milliseconds ShortPoll{50};
  // Of the time the end may take, this much is left for "offline".
  static constexpr std::chrono::milliseconds OfflineWait{1000};
  // A connection that the broker kept this long, refusing nothing, counts
  // as made: the pauses between attempts start again from the first. One
  // refused or lost sooner (a topic the broker's ACL refuses) does not.
  static constexpr std::chrono::seconds HeldFor{30};
  // A reason code of MQTT 5 from this one up is a failure.
  static constexpr int FirstFailureCode = 0x80;

  // `outbox`: the journal's, whose cursor stood at `acknowledgedSeq` when
  // loaded; without one the events wait in the mailbox. `say` is told each
  // line, the same line at most once a minute.
  PublishSession(const MqttSettings& settings, Clock& clock, PublishMailbox& mailbox,
                 BrokerLink& link, EventOutbox* outbox, std::uint64_t acknowledgedSeq, Say say);

  // What to do at `now`, after whatever the last step brought.
  [[nodiscard]] SessionStep next(SteadyTime now);

  // --- What the client reports, on the publisher's thread.
  // The connection of the last Connect step could not be started.
  void connectFailed(std::string problem);
  // A Poll step failed: the client cannot go on with its connection.
  void pollFailed(std::string problem);
  // The broker answered CONNECT with `code`; `reason` is the code's text.
  void connectAnswered(SteadyTime now, int code, const std::string& reason);
  // The connection ended, for `reason`.
  void disconnected(std::string reason);
  // The broker acknowledged message `id` with the reason code `code`, whose
  // text is `reason`.
  void published(SteadyTime now, int id, int code, const std::string& reason);

 private:
  enum class Stage { Running, Draining, AwaitingOffline, Disconnecting, Closing, Finished };

  SessionStep running(SteadyTime now);
  void afterPoll(SteadyTime now);
  SessionStep beginConnect(SteadyTime now);
  SessionStep poll(std::chrono::milliseconds wait);
  std::chrono::milliseconds pollWait() const;
  void drop(std::string reason);
  void ended(SteadyTime now);
  std::optional<OutboxEvent> nextEvent(std::uint64_t& lost);
  bool sendEvents(SteadyTime now);
  void sendValues(SteadyTime now);
  void storeCursor(SteadyTime now, bool atEnd);
  void showUnsent();
  void applyRewind();
  MqttMessage status(const std::string& payload) const;
  void say(SteadyTime now, const std::string& line);

  Clock& clock_;
  PublishMailbox& mailbox_;
  BrokerLink& link_;
  EventOutbox* outbox_;
  Say say_;
  std::string brokerName_;
  std::string publishedAs_;  // PREFIX/RELAY-ID
  std::string clientId_;
  std::chrono::seconds valuesEvery_;
  std::chrono::seconds connectTimeout_;
  TopicNames topics_;
  LateMarker late_;
  DeliveryWindow window_{WindowSize};
  std::deque<OutboxEvent> resend_;  // of the journal's rows, to send first
  BackOff backOff_;
  RepeatLimit repeats_;
  CursorCadence cadence_;

  Stage stage_ = Stage::Running;
  SessionStep::Kind last_ = SessionStep::Kind::Finished;  // the step the last next() gave
  MqttProtocol protocol_ = MqttProtocol::V5;
  bool linked_ = false;   // a connection is made or being made
  bool up_ = false;       // the broker accepted CONNECT
  bool dropped_ = false;  // this connection is over
  std::string dropReason_;
  bool retryAtOnce_ = false;
  SteadyTime connectStarted_{};
  SteadyTime upSince_{};
  SteadyTime nextAttempt_ = SteadyTime::min();
  SteadyTime nextValues_ = SteadyTime::min();
  SteadyTime stopBy_{};
  std::optional<int> offlineId_;
  bool offlineAcknowledged_ = false;
  bool offlineWaitOver_ = false;

  std::uint64_t acknowledgedSeq_;
  std::uint64_t unreadable_ = 0;
};

}  // namespace rocof
