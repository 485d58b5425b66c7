#include "publish/publish_session.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "publish/connect_verdict.h"
#include "publish/publish_json.h"
#include "publish/unsent_events.h"

namespace rocof {
namespace {

std::int64_t steadyMs(SteadyTime time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

}  // namespace

PublishSession::PublishSession(const MqttSettings& settings, Clock& clock, PublishMailbox& mailbox,
                               BrokerLink& link, EventOutbox* outbox, std::uint64_t acknowledgedSeq,
                               Say say)
    : clock_(clock),
      mailbox_(mailbox),
      link_(link),
      outbox_(outbox),
      say_(std::move(say)),
      brokerName_(settings.url.text()),
      publishedAs_(settings.url.prefix + "/" + settings.relayId),
      clientId_("rocof-viewer-" + settings.relayId),
      valuesEvery_(settings.valuesEvery),
      connectTimeout_(settings.connectTimeout),
      topics_(settings.url.prefix, settings.relayId),
      late_(clock.unixMilliseconds()),
      acknowledgedSeq_(acknowledgedSeq) {}

SessionStep PublishSession::next(SteadyTime now) {
  // First the rest of what the last step began.
  const SessionStep::Kind came = std::exchange(last_, SessionStep::Kind::Finished);
  if (stage_ == Stage::Running) {
    if (came == SessionStep::Kind::Poll) afterPoll(now);
    if (came == SessionStep::Kind::Connect && dropped_) ended(now);
  } else if (stage_ == Stage::Draining && came == SessionStep::Kind::Poll) {
    storeCursor(now, false);
  }

  while (true) {
    switch (stage_) {
      case Stage::Running:
        applyRewind();
        if (const auto by = mailbox_.stopBy()) {
          stopBy_ = *by;
          stage_ = Stage::Draining;
          continue;
        }
        return running(now);

      case Stage::Draining:
        // What is left goes out while there is time, then "offline".
        if (up_ && !dropped_ && now < stopBy_ - OfflineWait) {
          const bool sent = sendEvents(now);
          if (sent || window_.size() != 0) return poll(ShortPoll);
        }
        if (!up_ || dropped_) {
          stage_ = Stage::Closing;
          continue;
        }
        if (const auto handed = link_.publish(status("offline")); handed.taken) {
          offlineId_ = handed.id;
          stage_ = Stage::AwaitingOffline;
        } else {
          stage_ = Stage::Disconnecting;
        }
        continue;

      case Stage::AwaitingOffline:
        if (!offlineAcknowledged_ && !offlineWaitOver_ && now < stopBy_) return poll(ShortPoll);
        stage_ = Stage::Disconnecting;
        continue;

      case Stage::Disconnecting:
        link_.disconnect();
        stage_ = Stage::Closing;
        return poll(ShortPoll);

      case Stage::Closing: {
        mailbox_.showConnected(false);
        if (linked_) link_.close();
        linked_ = false;
        storeCursor(now, true);
        showUnsent();
        const std::optional<std::uint64_t> cursor =
            outbox_ != nullptr ? std::optional(acknowledgedSeq_) : std::nullopt;
        stage_ = Stage::Finished;
        mailbox_.ended(unsentEventsText(mailbox_.unsentEvents(), cursor));
        continue;
      }

      case Stage::Finished:
        return SessionStep{};
    }
  }
}

SessionStep PublishSession::running(SteadyTime now) {
  if (linked_) return poll(pollWait());
  if (now < nextAttempt_) {
    return SessionStep::sleep(std::chrono::ceil<std::chrono::milliseconds>(nextAttempt_ - now));
  }
  return beginConnect(now);
}

void PublishSession::afterPoll(SteadyTime now) {
  if (!up_ && !dropped_ && now - connectStarted_ > connectTimeout_) {
    drop("no answer to CONNECT within " + std::to_string(connectTimeout_.count()) + " s");
  }
  if (up_ && !dropped_ && now - upSince_ >= HeldFor) backOff_.reset();
  sendValues(now);
  sendEvents(now);
  if (dropped_) ended(now);
  storeCursor(now, false);
  showUnsent();
}

SessionStep PublishSession::beginConnect(SteadyTime now) {
  linked_ = true;
  up_ = false;
  dropped_ = false;
  dropReason_.clear();
  retryAtOnce_ = false;
  connectStarted_ = now;
  last_ = SessionStep::Kind::Connect;
  return SessionStep::connectAs(ConnectRequest{.clientId = clientId_,
                                               .protocol = protocol_,
                                               .keepalive = Keepalive,
                                               .will = status("offline")});
}

SessionStep PublishSession::poll(std::chrono::milliseconds wait) {
  last_ = SessionStep::Kind::Poll;
  return SessionStep::poll(wait);
}

std::chrono::milliseconds PublishSession::pollWait() const {
  auto wait = LongestPoll;
  if (cadence_.unwritten()) wait = std::min(wait, std::chrono::milliseconds(CursorCadence::Every));
  if (up_ && window_.full()) wait = std::min(wait, ShortPoll);
  return wait;
}

void PublishSession::connectFailed(std::string problem) {
  drop(std::move(problem));
}

void PublishSession::pollFailed(std::string problem) {
  switch (stage_) {
    case Stage::Running:
      drop(std::move(problem));
      break;
    case Stage::Draining:
      drop("lost");
      break;
    case Stage::AwaitingOffline:
      offlineWaitOver_ = true;
      break;
    default:
      break;
  }
}

void PublishSession::connectAnswered(SteadyTime now, int code, const std::string& reason) {
  switch (connectVerdict(protocol_, code)) {
    case ConnectVerdict::Accepted:
      up_ = true;
      mailbox_.showConnected(true);
      upSince_ = now;
      late_.connected(clock_.unixMilliseconds());
      link_.publish(status("online"));
      nextValues_ = SteadyTime::min();
      say(now, "publishing to the MQTT broker " + brokerName_ + " as " + publishedAs_);
      return;
    case ConnectVerdict::TryOlderProtocol:
      // The next attempt, at once, speaks it.
      protocol_ = MqttProtocol::V311;
      retryAtOnce_ = true;
      drop("");
      return;
    case ConnectVerdict::Refused:
      say(now, "the MQTT broker " + brokerName_ + " refused the connection: " + reason);
      drop("");
      return;
  }
}

void PublishSession::disconnected(std::string reason) {
  if (offlineId_) return;  // the orderly end
  drop(std::move(reason));
}

void PublishSession::published(SteadyTime now, int id, int code, const std::string& reason) {
  if (offlineId_ && *offlineId_ == id) offlineAcknowledged_ = true;
  if (code >= FirstFailureCode) {
    // The broker would not take it (an ACL): it stays unsent, and is tried
    // again on the next connection.
    say(now, "the MQTT broker " + brokerName_ + " refused to take events on " + topics_.events +
                 ": " + reason);
    drop("");
    return;
  }
  if (const auto seq = window_.acknowledged(id)) {
    // The broker takes events: the connection is made.
    backOff_.reset();
    acknowledgedSeq_ = *seq;
    if (outbox_ != nullptr) cadence_.moved();
  }
}

void PublishSession::drop(std::string reason) {
  if (dropped_) return;
  dropped_ = true;
  dropReason_ = std::move(reason);
}

// The connection is over: what was not acknowledged goes out again first on
// the next one, after a pause that grows with each failure in a row. A
// connection that the broker accepted and then refused a message on, or
// dropped soon after, is a failure too; its Last Will says "offline".
void PublishSession::ended(SteadyTime now) {
  const bool wasUp = up_;
  up_ = false;
  mailbox_.showConnected(false);
  link_.close();
  linked_ = false;
  std::vector<OutboxEvent> left = window_.takeUnacknowledged();
  if (outbox_ != nullptr) {
    resend_.insert(resend_.begin(), std::make_move_iterator(left.begin()),
                   std::make_move_iterator(left.end()));
  } else {
    mailbox_.giveBack(std::move(left));
  }
  offlineId_.reset();
  if (retryAtOnce_) {
    nextAttempt_ = now;
    return;
  }
  late_.away();
  if (!dropReason_.empty()) {
    say(now, (wasUp ? "lost the MQTT broker " : "cannot connect to the MQTT broker ") +
                 brokerName_ + ": " + dropReason_);
  }
  nextAttempt_ = now + backOff_.next();
}

std::optional<OutboxEvent> PublishSession::nextEvent(std::uint64_t& lost) {
  if (outbox_ == nullptr) return mailbox_.takeEvent(lost);
  if (!resend_.empty()) {
    OutboxEvent event = std::move(resend_.front());
    resend_.pop_front();
    return event;
  }
  auto event = outbox_->next();
  unreadable_ += outbox_->takeUnreadable();
  return event;
}

// Sends events while the window has room; true when one was sent.
bool PublishSession::sendEvents(SteadyTime now) {
  bool any = false;
  while (up_ && !dropped_ && !window_.full()) {
    std::uint64_t lost = 0;
    auto event = nextEvent(lost);
    if (!event) {
      // Rows that could not be read are told with a row of their own.
      if (unreadable_ > 0 && outbox_ != nullptr) {
        say(now, std::to_string(unreadable_) + " rows of the journal's events could not be read");
      }
      break;
    }
    const EventNotes notes{.historical = late_.historical(event->unixMs),
                           .lost = lost,
                           .unreadableRows = std::exchange(unreadable_, 0)};
    const BrokerLink::Handed handed = link_.publish(
        MqttMessage{.topic = topics_.events, .payload = eventJson(*event, notes), .qos = 1});
    if (!handed.taken) {
      if (outbox_ != nullptr) {
        resend_.push_front(std::move(*event));
      } else {
        std::vector<OutboxEvent> back;
        back.push_back(std::move(*event));
        mailbox_.giveBack(std::move(back));
      }
      drop(handed.problem);
      break;
    }
    window_.sent(handed.id, std::move(*event));
    any = true;
  }
  return any;
}

void PublishSession::sendValues(SteadyTime now) {
  if (!up_ || dropped_ || now < nextValues_ || link_.backlogged()) return;
  const auto values = mailbox_.takeValues();
  if (!values) return;
  nextValues_ = now + valuesEvery_;
  mailbox_.valuesDueAt(nextValues_);
  link_.publish(
      MqttMessage{.topic = topics_.values,
                  .payload = valuesJson(clock_.unixMilliseconds(), *values, clock_.synchronized()),
                  .qos = 0,
                  .retain = true});
}

void PublishSession::storeCursor(SteadyTime now, bool atEnd) {
  if (outbox_ == nullptr || !cadence_.due(now, atEnd)) return;
  if (const std::string problem = outbox_->storeCursor(acknowledgedSeq_); !problem.empty()) {
    say(now, problem);
  }
}

void PublishSession::showUnsent() {
  if (outbox_ != nullptr) {
    mailbox_.showNewestRead(outbox_->newestSeq());
    mailbox_.showAcknowledged(acknowledgedSeq_);
  } else {
    mailbox_.showInWindow(window_.size());
  }
}

// A journal that is not the one the cursor was made for: its rows all go.
void PublishSession::applyRewind() {
  if (!mailbox_.takeRewind() || outbox_ == nullptr) return;
  outbox_->rewindTo(0);
  resend_.clear();
  acknowledgedSeq_ = 0;
  cadence_.moved();
}

MqttMessage PublishSession::status(const std::string& payload) const {
  return MqttMessage{.topic = topics_.status, .payload = payload, .qos = 1, .retain = true};
}

void PublishSession::say(SteadyTime now, const std::string& line) {
  if (repeats_.allows(line, steadyMs(now))) say_(line);
}

}  // namespace rocof
