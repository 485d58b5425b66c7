#include "platform/mqtt_publisher.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/journal_outbox.h"
#include "publish/back_off.h"
#include "publish/delivery_window.h"
#include "publish/late_marker.h"
#include "publish/publish_json.h"
#include "publish/repeat_limit.h"
#include "publish/topic_names.h"

namespace rocof {
namespace {

using Steady = std::chrono::steady_clock;

// Events sent and not yet acknowledged, at the most: a broker that takes
// and never acknowledges costs no more than these.
constexpr std::size_t WindowSize = 256;
constexpr int KeepaliveSeconds = 30;
// The longest the client's thread sleeps: the keepalive, the connect
// timeout and rows that the journal's writer made are seen within it.
constexpr std::chrono::milliseconds LongestSleep{1000};
constexpr int LoopWaitMs = 50;
// The cursor file is written at most this often while events flow, and at
// the end.
constexpr std::chrono::milliseconds CursorEvery{250};
// Of the time the end may take, this much is left for "offline".
constexpr std::chrono::milliseconds OfflineWait{1000};

std::int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now().time_since_epoch())
      .count();
}

struct LibraryUse {
  LibraryUse() { mosquitto_lib_init(); }
};

// Why the broker's certificate was refused in the last handshake on this
// thread ("unable to get local issuer certificate", "hostname mismatch"):
// OpenSSL's own error only says "certificate verify failed". The host is the
// one the handshake is for.
thread_local std::string lastVerifyProblem;
thread_local std::string handshakeHost;

void watchHandshake(const SSL* ssl, int where, int /*value*/) {
  if ((where & SSL_CB_ALERT) == 0 || (where & SSL_CB_WRITE) == 0) return;
  const long result = SSL_get_verify_result(ssl);
  if (result == X509_V_OK) return;
  // libmosquitto checks the certificate's name itself, and refuses one for
  // another host without naming a reason.
  lastVerifyProblem = result == X509_V_ERR_UNSPECIFIED
                          ? "hostname mismatch: it is not for " + handshakeHost
                          : std::string(X509_verify_cert_error_string(result));
}

}  // namespace

struct MqttPublisher::Connection {
  explicit Connection(MqttPublisher& publisher)
      : owner(publisher),
        topics(publisher.settings_.url.prefix, publisher.settings_.relayId),
        late(publisher.clock_.unixMilliseconds()),
        clientId("rocof-viewer-" + publisher.settings_.relayId) {
    static LibraryUse library;
    if (publisher.settings_.journalFolder) {
      outbox.emplace(*publisher.settings_.journalFolder, publisher.settings_.cursorFileName);
    }
  }
  ~Connection() { close(); }

  MqttPublisher& owner;
  TopicNames topics;
  LateMarker late;
  std::string clientId;
  std::optional<JournalOutbox> outbox;
  DeliveryWindow window{WindowSize};
  std::deque<OutboxEvent> resend;  // of the journal's rows, to send first
  BackOff backOff;
  RepeatLimit repeats;

  mosquitto* client = nullptr;
  bool v5 = true;
  bool up = false;       // the broker accepted CONNECT
  bool dropped = false;  // this connection is over
  std::string dropReason;
  bool retryAtOnce = false;
  std::string lastLogError;
  Steady::time_point connectStarted;
  Steady::time_point nextAttempt = Steady::time_point::min();
  Steady::time_point nextValues = Steady::time_point::min();
  std::optional<int> offlineId;
  bool offlineAcknowledged = false;

  std::uint64_t acknowledgedSeq = 0;
  bool cursorChanged = false;
  Steady::time_point cursorWritten = Steady::time_point::min();
  std::uint64_t unreadable = 0;

  void say(const std::string& line) {
    if (repeats.allows(line, steadyMs())) owner.say_(line);
  }
  std::string brokerName() const { return owner.settings_.url.text(); }

  std::string errorText(int code) const {
    if (code == MOSQ_ERR_ERRNO) return std::strerror(errno);
    if (code == MOSQ_ERR_TLS && !lastVerifyProblem.empty()) {
      return "TLS: the broker's certificate is refused: " + lastVerifyProblem;
    }
    if (code == MOSQ_ERR_TLS && !lastLogError.empty()) return "TLS: " + lastLogError;
    return mosquitto_strerror(code);
  }

  void drop(const std::string& reason) {
    if (dropped) return;
    dropped = true;
    dropReason = reason;
  }

  void connect() {
    dropped = false;
    dropReason.clear();
    retryAtOnce = false;
    lastLogError.clear();
    lastVerifyProblem.clear();
    handshakeHost = owner.settings_.url.host;
    up = false;
    client = mosquitto_new(clientId.c_str(), true, this);
    if (client == nullptr) {
      drop(std::string("cannot make an MQTT client: ") + std::strerror(errno));
      return;
    }
    mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION,
                         v5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
    mosquitto_connect_v5_callback_set(client, &Connection::onConnect);
    mosquitto_disconnect_v5_callback_set(client, &Connection::onDisconnect);
    mosquitto_publish_v5_callback_set(client, &Connection::onPublish);
    mosquitto_log_callback_set(client, &Connection::onLog);
    const std::string offline = "offline";
    mosquitto_will_set(client, topics.status.c_str(), static_cast<int>(offline.size()),
                       offline.data(), 1, true);
    const MqttSettings& settings = owner.settings_;
    if (!settings.url.user.empty()) {
      mosquitto_username_pw_set(client, settings.url.user.c_str(),
                                settings.password ? settings.password->c_str() : nullptr);
    }
    if (settings.url.tls) {
      if (!settings.caFile) mosquitto_int_option(client, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
      if (settings.caFile || settings.certFile) {
        const int code =
            mosquitto_tls_set(client, settings.caFile ? settings.caFile->c_str() : nullptr,
                              settings.caFile ? nullptr : "/etc/ssl/certs",
                              settings.certFile ? settings.certFile->c_str() : nullptr,
                              settings.keyFile ? settings.keyFile->c_str() : nullptr, nullptr);
        if (code != MOSQ_ERR_SUCCESS) {
          drop("the TLS settings cannot be used: " + errorText(code));
          return;
        }
      }
    }
    connectStarted = Steady::now();
    const int code =
        mosquitto_connect(client, settings.url.host.c_str(), settings.url.port, KeepaliveSeconds);
    if (code != MOSQ_ERR_SUCCESS) {
      drop(errorText(code));
      return;
    }
    // The handshake goes on in the loop: its alert tells why a certificate
    // was refused.
    if (auto* ssl = static_cast<SSL*>(mosquitto_ssl_get(client))) {
      SSL_set_info_callback(ssl, watchHandshake);
    }
  }

  // Waits up to `wait` for the broker's socket or a nudge of the feed, then
  // lets libmosquitto read, write and keep the connection alive.
  int step(std::chrono::milliseconds wait) {
    const int socket = mosquitto_socket(client);
    if (socket < 0) return MOSQ_ERR_NO_CONN;
    std::array<pollfd, 2> watched{
        pollfd{socket, static_cast<short>(POLLIN | (mosquitto_want_write(client) ? POLLOUT : 0)),
               0},
        pollfd{owner.wakeFd_, POLLIN, 0}};
    if (::poll(watched.data(), watched.size(), static_cast<int>(wait.count())) < 0 &&
        errno != EINTR) {
      return MOSQ_ERR_ERRNO;
    }
    if ((watched[1].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const auto taken = ::read(owner.wakeFd_, &count, sizeof count);
    }
    int code = MOSQ_ERR_SUCCESS;
    if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      code = mosquitto_loop_read(client, 1);
    }
    if (code == MOSQ_ERR_SUCCESS && mosquitto_want_write(client)) {
      code = mosquitto_loop_write(client, 1);
    }
    if (code == MOSQ_ERR_SUCCESS) code = mosquitto_loop_misc(client);
    return code;
  }

  // How long the thread may sleep now.
  std::chrono::milliseconds sleepFor() const {
    auto wait = LongestSleep;
    if (cursorChanged) wait = std::min(wait, std::chrono::milliseconds(CursorEvery));
    if (up && window.full()) wait = std::min(wait, std::chrono::milliseconds(LoopWaitMs));
    return wait;
  }

  void close() {
    if (client != nullptr) mosquitto_destroy(client);
    client = nullptr;
  }

  // The connection is over: what was not acknowledged goes out again first
  // on the next one.
  void ended() {
    const bool wasUp = up;
    up = false;
    owner.connected_ = false;
    close();
    std::vector<OutboxEvent> left = window.takeUnacknowledged();
    if (outbox) {
      resend.insert(resend.begin(), std::make_move_iterator(left.begin()),
                    std::make_move_iterator(left.end()));
    } else {
      const std::lock_guard lock(owner.mutex_);
      owner.queue_.pushFront(std::move(left));
    }
    offlineId.reset();
    if (retryAtOnce) {
      nextAttempt = Steady::now();
      return;
    }
    late.away();
    if (!dropReason.empty()) {
      say((wasUp ? "lost the MQTT broker " : "cannot connect to the MQTT broker ") + brokerName() +
          ": " + dropReason);
    }
    nextAttempt = Steady::now() + backOff.next();
  }

  std::optional<OutboxEvent> nextEvent(std::uint64_t& lost) {
    if (outbox) {
      if (!resend.empty()) {
        OutboxEvent event = std::move(resend.front());
        resend.pop_front();
        return event;
      }
      auto event = outbox->next();
      unreadable += outbox->takeUnreadable();
      return event;
    }
    const std::lock_guard lock(owner.mutex_);
    auto event = owner.queue_.pop();
    lost += owner.queue_.takeLost();
    return event;
  }

  // Sends events while the window has room; true when one was sent.
  bool sendEvents() {
    bool any = false;
    while (up && !dropped && !window.full()) {
      std::uint64_t lost = 0;
      auto event = nextEvent(lost);
      if (!event) {
        // Rows that could not be read are told with a row of their own.
        if (unreadable > 0 && outbox)
          say(std::to_string(unreadable) + " rows of the journal's events could not be read");
        break;
      }
      const EventNotes notes{.historical = late.historical(event->unixMs),
                             .lost = lost,
                             .unreadableRows = std::exchange(unreadable, 0)};
      const std::string json = eventJson(*event, notes);
      int id = 0;
      const int code = mosquitto_publish(client, &id, topics.events.c_str(),
                                         static_cast<int>(json.size()), json.data(), 1, false);
      if (code != MOSQ_ERR_SUCCESS) {
        if (outbox) {
          resend.push_front(std::move(*event));
        } else {
          const std::lock_guard lock(owner.mutex_);
          owner.queue_.pushFront({std::move(*event)});
        }
        drop(errorText(code));
        break;
      }
      window.sent(id, std::move(*event));
      any = true;
    }
    return any;
  }

  void sendValues() {
    const auto now = Steady::now();
    if (!up || dropped || now < nextValues || mosquitto_want_write(client)) return;
    std::array<Real, 6> values{};
    {
      const std::lock_guard lock(owner.mutex_);
      if (!owner.newestValues_ || !owner.valuesChanged_) return;
      values = *owner.newestValues_;
      owner.valuesChanged_ = false;
    }
    nextValues = now + owner.settings_.valuesEvery;
    owner.valuesDueMs_ =
        std::chrono::duration_cast<std::chrono::milliseconds>(nextValues.time_since_epoch())
            .count();
    const std::string json =
        valuesJson(owner.clock_.unixMilliseconds(), values, owner.clock_.synchronized());
    mosquitto_publish(client, nullptr, topics.values.c_str(), static_cast<int>(json.size()),
                      json.data(), 0, true);
  }

  void storeCursor(bool now) {
    if (!outbox || !cursorChanged) return;
    // (A subtraction from the earliest time point would overflow.)
    const bool due =
        cursorWritten == Steady::time_point::min() || Steady::now() - cursorWritten >= CursorEvery;
    if (!now && !due) return;
    cursorWritten = Steady::now();
    cursorChanged = false;
    if (const std::string problem = outbox->storeCursor(acknowledgedSeq); !problem.empty()) {
      say(problem);
    }
  }

  void updateUnsent() {
    if (outbox) {
      owner.newestReadSeq_ = outbox->newestSeq();
      owner.acknowledgedSeq_ = acknowledgedSeq;
    } else {
      owner.inWindow_ = window.size();
    }
  }

  static Connection& of(void* data) { return *static_cast<Connection*>(data); }

  static void onConnect(mosquitto* /*client*/, void* data, int code, int /*flags*/,
                        const mosquitto_property* /*properties*/) {
    Connection& c = of(data);
    if (code == 0) {
      c.up = true;
      c.owner.connected_ = true;
      c.backOff.reset();
      c.late.connected(c.owner.clock_.unixMilliseconds());
      const std::string online = "online";
      mosquitto_publish(c.client, nullptr, c.topics.status.c_str(), static_cast<int>(online.size()),
                        online.data(), 1, true);
      c.nextValues = Steady::time_point::min();
      c.say("publishing to the MQTT broker " + c.brokerName() + " as " +
            c.owner.settings_.url.prefix + "/" + c.owner.settings_.relayId);
      return;
    }
    if (c.v5 && (code == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION || code == 1)) {
      // A broker of MQTT 3.1.1 only: the next attempt, at once, speaks it.
      c.v5 = false;
      c.retryAtOnce = true;
      c.drop("");
      return;
    }
    const std::string reason =
        c.v5 ? mosquitto_reason_string(code) : mosquitto_connack_string(code);
    c.say("the MQTT broker " + c.brokerName() + " refused the connection: " + reason);
    c.drop("");
  }

  static void onDisconnect(mosquitto* /*client*/, void* data, int code,
                           const mosquitto_property* /*properties*/) {
    Connection& c = of(data);
    if (c.offlineId) return;  // the orderly end
    c.drop(code >= 128 ? mosquitto_reason_string(code) : c.errorText(code));
  }

  static void onPublish(mosquitto* /*client*/, void* data, int id, int reason,
                        const mosquitto_property* /*properties*/) {
    Connection& c = of(data);
    if (c.offlineId && *c.offlineId == id) c.offlineAcknowledged = true;
    if (reason >= 128) {
      // The broker would not take it (an ACL): it stays unsent, and is
      // tried again on the next connection.
      c.say("the MQTT broker " + c.brokerName() + " refused to take events on " + c.topics.events +
            ": " + mosquitto_reason_string(reason));
      c.drop("");
      return;
    }
    if (const auto seq = c.window.acknowledged(id)) {
      c.acknowledgedSeq = *seq;
      c.cursorChanged = true;
    }
  }

  static void onLog(mosquitto* /*client*/, void* data, int level, const char* text) {
    if (level != MOSQ_LOG_ERR || text == nullptr) return;
    std::string line = text;
    // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed"
    if (const auto colons = line.rfind("::"); colons != std::string::npos) {
      line = line.substr(colons + 2);
    }
    of(data).lastLogError = line;
  }
};

MqttPublisher::MqttPublisher(MqttSettings settings, Clock& clock, Say say)
    : settings_(std::move(settings)),
      clock_(clock),
      say_(std::move(say)),
      queue_(settings_.queueCapacity),
      wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

MqttPublisher::~MqttPublisher() {
  if (thread_.joinable()) {
    {
      const std::lock_guard lock(mutex_);
      if (!stopping_) {
        stopping_ = true;
        stopBy_ = Steady::now();
      }
    }
    wake_.notify_all();
    thread_.join();
  }
  if (wakeFd_ >= 0 && !stuck_) ::close(wakeFd_);
}

std::string MqttPublisher::start() {
  connection_ = std::make_unique<Connection>(*this);
  std::string problem;
  if (connection_->outbox) {
    problem = connection_->outbox->loadCursor();
    connection_->acknowledgedSeq = connection_->outbox->cursor();
    acknowledgedSeq_ = connection_->acknowledgedSeq;
  }
  thread_ = std::thread([this] { run(); });
  return problem;
}

void MqttPublisher::nudge() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
}

void MqttPublisher::values(const std::array<Real, 6>& values) {
  {
    const std::lock_guard lock(mutex_);
    newestValues_ = values;
    valuesChanged_ = true;
  }
  // Only when a values message is due: most reports cost no system call.
  if (steadyMs() >= valuesDueMs_.load()) nudge();
}

void MqttPublisher::event(OutboxEvent event) {
  {
    const std::lock_guard lock(mutex_);
    queue_.push(std::move(event));
  }
  nudge();
}

void MqttPublisher::journalEvent(std::uint64_t seq) {
  const std::lock_guard lock(mutex_);
  if (!firstJournalSeqSeen_) {
    firstJournalSeqSeen_ = true;
    // A journal whose seq begins at or below the cursor is not the one the
    // cursor was made for: its rows are all sent.
    if (seq <= acknowledgedSeq_) rewind_ = true;
  }
  newestJournalSeq_ = std::max(newestJournalSeq_.load(), seq);
  nudge();
}

std::uint64_t MqttPublisher::unsentEvents() const {
  if (settings_.journalFolder) {
    const std::uint64_t newest = std::max(newestJournalSeq_.load(), newestReadSeq_.load());
    const std::uint64_t acknowledged = acknowledgedSeq_.load();
    return newest > acknowledged ? newest - acknowledged : 0;
  }
  const std::lock_guard lock(mutex_);
  return queue_.size() + inWindow_.load();
}

void MqttPublisher::run() {
  Connection& c = *connection_;
  while (true) {
    bool stopping = false;
    {
      std::unique_lock lock(mutex_);
      if (rewind_) {
        rewind_ = false;
        lock.unlock();
        if (c.outbox) {
          c.outbox->rewindTo(0);
          c.resend.clear();
          c.acknowledgedSeq = 0;
          c.cursorChanged = true;
        }
        lock.lock();
      }
      stopping = stopping_;
      if (!stopping && c.client == nullptr && Steady::now() < c.nextAttempt) {
        wake_.wait_until(lock, c.nextAttempt);
        continue;
      }
    }
    if (stopping) break;
    if (c.client == nullptr) {
      c.connect();
      if (c.dropped) c.ended();
      continue;
    }
    const int code = c.step(c.sleepFor());
    if (code != MOSQ_ERR_SUCCESS) c.drop(c.errorText(code));
    if (!c.up && !c.dropped && Steady::now() - c.connectStarted > settings_.connectTimeout) {
      c.drop("no answer to CONNECT within " + std::to_string(settings_.connectTimeout.count()) +
             " s");
    }
    c.sendValues();
    c.sendEvents();
    if (c.dropped) c.ended();
    c.storeCursor(false);
    c.updateUnsent();
  }

  // The end: what is left goes out while there is time, then "offline".
  Steady::time_point stopBy;
  {
    const std::lock_guard lock(mutex_);
    stopBy = stopBy_;
  }
  const auto offlineBy = stopBy - OfflineWait;
  while (c.up && !c.dropped && Steady::now() < offlineBy) {
    const bool sent = c.sendEvents();
    if (!sent && c.window.size() == 0) break;
    if (c.step(std::chrono::milliseconds(LoopWaitMs)) != MOSQ_ERR_SUCCESS) c.drop("lost");
    c.storeCursor(false);
  }
  if (c.up && !c.dropped) {
    const std::string offline = "offline";
    int id = 0;
    if (mosquitto_publish(c.client, &id, c.topics.status.c_str(), static_cast<int>(offline.size()),
                          offline.data(), 1, true) == MOSQ_ERR_SUCCESS) {
      c.offlineId = id;
      while (!c.offlineAcknowledged && Steady::now() < stopBy &&
             c.step(std::chrono::milliseconds(LoopWaitMs)) == MOSQ_ERR_SUCCESS) {
      }
    }
    mosquitto_disconnect(c.client);
    c.step(std::chrono::milliseconds(LoopWaitMs));
  }
  connected_ = false;
  c.close();
  c.storeCursor(true);
  c.updateUnsent();

  std::string report;
  const std::uint64_t unsent = unsentEvents();
  if (unsent > 0) {
    if (c.outbox) {
      const std::uint64_t first = c.acknowledgedSeq + 1;
      const std::uint64_t last = first + unsent - 1;
      report = std::to_string(unsent) + (unsent == 1 ? " event" : " events") +
               " not acknowledged by the MQTT broker (seq " + std::to_string(first) +
               (last != first ? " to " + std::to_string(last) : std::string()) +
               "), kept in the journal for the next run";
    } else {
      report = std::to_string(unsent) + (unsent == 1 ? " event" : " events") +
               " not acknowledged by the MQTT broker, lost with the run (no --log)";
    }
  }
  const std::lock_guard lock(mutex_);
  unsentReport_ = report;
  threadEnded_ = true;
  ended_.notify_all();
}

std::string MqttPublisher::finish(std::chrono::milliseconds longest) {
  if (!thread_.joinable()) return {};
  std::unique_lock lock(mutex_);
  if (!stopping_) {
    stopping_ = true;
    stopBy_ = Steady::now() + longest;
  }
  wake_.notify_all();
  nudge();
  // A broker's name that takes long to look up, or a connection that takes
  // long to make, may keep the thread a while longer: then the run ends
  // without it.
  if (!ended_.wait_for(lock, longest + std::chrono::seconds(2), [this] { return threadEnded_; })) {
    lock.unlock();
    thread_.detach();
    stuck_ = true;
    return "the MQTT client did not end in time: its unsent events stay in the journal";
  }
  lock.unlock();
  thread_.join();
  const std::lock_guard again(mutex_);
  return unsentReport_;
}

}  // namespace rocof
