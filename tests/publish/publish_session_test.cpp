#include "publish/publish_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "publish/connect_verdict.h"
#include "publish/publish_json.h"
#include "publish/unsent_events.h"
#include "support/fixed_clock.h"

namespace rocof {
namespace {

using namespace std::chrono_literals;
using Kind = SessionStep::Kind;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const std::string Broker = "mqtt://broker:1883/rocof";

OutboxEvent trip(std::uint64_t seq, std::int64_t unixMs = 772207407000) {
  OutboxEvent event;
  event.seq = seq;
  event.unixMs = unixMs;
  event.event = "vector-trip";
  event.message = "Vector Trip " + std::to_string(seq);
  return event;
}

// The seq of an event's JSON.
std::uint64_t seqOf(const std::string& json) {
  return std::stoull(json.substr(std::string("{\"seq\":").size()));
}

// The MQTT client as the session drives it: what it was handed, with the
// ids it gave.
class FakeLink final : public BrokerLink {
 public:
  struct Delivery {
    int id;
    MqttMessage message;
  };
  std::vector<Delivery> handed;
  // The event of this seq is refused by the client, with this problem.
  std::optional<std::uint64_t> refuseSeq;
  std::string refusal = "out of memory";
  bool backlog = false;
  int disconnects = 0;
  int closes = 0;

  Handed publish(const MqttMessage& message) override {
    if (refuseSeq && message.topic == "rocof/site/events" && seqOf(message.payload) == *refuseSeq) {
      refuseSeq.reset();
      return Handed{.taken = false, .id = 0, .problem = refusal};
    }
    handed.push_back({nextId_, message});
    return Handed{.taken = true, .id = nextId_++, .problem = {}};
  }
  bool backlogged() const override { return backlog; }
  void disconnect() override { ++disconnects; }
  void close() override { ++closes; }

  std::vector<MqttMessage> on(const std::string& topic) const {
    std::vector<MqttMessage> messages;
    for (const auto& d : handed) {
      if (d.message.topic == topic) messages.push_back(d.message);
    }
    return messages;
  }
  // The seqs of the events handed over, from the `from`th event on.
  std::vector<std::uint64_t> eventSeqs(std::size_t from = 0) const {
    std::vector<std::uint64_t> seqs;
    for (const auto& m : on("rocof/site/events")) seqs.push_back(seqOf(m.payload));
    return {seqs.begin() + static_cast<std::ptrdiff_t>(std::min(from, seqs.size())), seqs.end()};
  }
  // The id the event `seq` was handed over with last.
  int idOf(std::uint64_t seq) const {
    for (auto it = handed.rbegin(); it != handed.rend(); ++it) {
      if (it->message.topic == "rocof/site/events" && seqOf(it->message.payload) == seq) {
        return it->id;
      }
    }
    ADD_FAILURE() << "event " << seq << " was never handed over";
    return -1;
  }
  int idOfLast() const { return handed.back().id; }

 private:
  int nextId_ = 1;
};

// A journal's events.csv in memory, and the writes of its cursor with the
// time each was made at.
class MemoryOutbox final : public EventOutbox {
 public:
  explicit MemoryOutbox(const SteadyTime& now) : now_(now) {}

  std::vector<OutboxEvent> rows;
  std::uint64_t unreadable = 0;
  std::string storeProblem;
  std::vector<std::pair<SteadyTime, std::uint64_t>> stored;
  std::vector<std::uint64_t> rewinds;

  void startAfter(std::uint64_t cursor) { skipUpTo_ = cursor; }
  // As a journal with no rows yet.
  void clear() {
    rows.clear();
    stored.clear();
    rewinds.clear();
    read_ = 0;
    skipUpTo_ = 0;
    newest_ = 0;
  }
  std::vector<std::uint64_t> storedSeqs() const {
    std::vector<std::uint64_t> seqs;
    for (const auto& s : stored) seqs.push_back(s.second);
    return seqs;
  }

  std::optional<OutboxEvent> next() override {
    while (read_ < rows.size()) {
      const OutboxEvent& row = rows[read_++];
      newest_ = std::max(newest_, row.seq);
      if (row.seq > skipUpTo_) return row;
    }
    return std::nullopt;
  }
  std::uint64_t takeUnreadable() override { return std::exchange(unreadable, 0); }
  std::uint64_t newestSeq() const override { return newest_; }
  void rewindTo(std::uint64_t seq) override {
    rewinds.push_back(seq);
    skipUpTo_ = seq;
    read_ = 0;
    newest_ = 0;
  }
  std::string storeCursor(std::uint64_t seq) override {
    stored.emplace_back(now_, seq);
    return storeProblem;
  }

 private:
  const SteadyTime& now_;
  std::size_t read_ = 0;
  std::uint64_t skipUpTo_ = 0;
  std::uint64_t newest_ = 0;
};

// A session over the fakes, at a time the test moves. Public: the cases of
// a table drive it through functions of their own.
class PublishSessionTest : public ::testing::Test {
 public:
  PublishSessionTest() {
    settings.url.host = "broker";
    settings.relayId = "site";
  }

  // A session with a journal (its cursor at `cursor`) or without one.
  void begin(bool journal, std::uint64_t cursor = 0) {
    journal_ = journal;
    mailbox.emplace(settings.queueCapacity, journal);
    mailbox->showAcknowledged(cursor);
    outbox.startAfter(cursor);
    session.emplace(settings, clock, *mailbox, link, journal ? &outbox : nullptr, cursor,
                    [this](const std::string& line) { lines.push_back(line); });
  }

  SessionStep next() { return session->next(now); }

  // The first attempt, accepted: the step after the broker's answer.
  SessionStep connect() {
    EXPECT_EQ(next().kind, Kind::Connect);
    return answer(0);
  }
  // The attempt that the last step began is answered with `code`.
  SessionStep answer(int code) {
    EXPECT_EQ(next().kind, Kind::Poll);
    session->connectAnswered(now, code, "reason " + std::to_string(code));
    return next();
  }

  // An event of the journal's (a row the journal wrote) or of the run.
  void add(const OutboxEvent& event) {
    if (journal_) {
      outbox.rows.push_back(event);
      mailbox->journalEvent(event.seq);
    } else {
      mailbox->event(event);
    }
  }
  void acknowledge(std::uint64_t seq) { session->published(now, link.idOf(seq), 0, "Success"); }

  MqttSettings settings;
  testing::FixedClock clock;
  SteadyTime now = SteadyTime{} + 1h;
  std::optional<PublishMailbox> mailbox;
  FakeLink link;
  MemoryOutbox outbox{now};
  std::vector<std::string> lines;
  std::optional<PublishSession> session;

 private:
  bool journal_ = false;
};

struct VerdictCase {
  MqttProtocol spoken;
  int code;
  ConnectVerdict verdict;
};

TEST(ConnectVerdict, FallsBackToMqtt311OnlyWhenMqtt5IsNotUnderstood) {
  const std::vector<VerdictCase> cases = {
      {MqttProtocol::V5, 0, ConnectVerdict::Accepted},
      {MqttProtocol::V5, 0x84, ConnectVerdict::TryOlderProtocol},  // unsupported version
      {MqttProtocol::V5, 1, ConnectVerdict::TryOlderProtocol},     // 3.1.1's answer to it
      {MqttProtocol::V5, 0x87, ConnectVerdict::Refused},           // not authorized
      {MqttProtocol::V5, 0x86, ConnectVerdict::Refused},           // bad user name or password
      {MqttProtocol::V311, 0, ConnectVerdict::Accepted},
      {MqttProtocol::V311, 1, ConnectVerdict::Refused},
      {MqttProtocol::V311, 5, ConnectVerdict::Refused},
      {MqttProtocol::V311, 0x84, ConnectVerdict::Refused},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(connectVerdict(c.spoken, c.code), c.verdict)
        << (c.spoken == MqttProtocol::V5 ? "MQTT 5, " : "MQTT 3.1.1, ") << c.code;
  }
}

struct FallbackCase {
  const char* what;
  std::vector<int> answers;  // to one attempt after another
  std::vector<MqttProtocol> spoken;
  std::vector<Kind> after;  // the step after each answer
  std::vector<std::string> lines;
};

TEST_F(PublishSessionTest, SpeaksMqtt5FirstAndMqtt311AtOnceToABrokerThatKnowsNoOther) {
  const std::string publishing = "publishing to the MQTT broker " + Broker + " as rocof/site";
  const std::string refused = "the MQTT broker " + Broker + " refused the connection: reason ";
  const std::vector<FallbackCase> cases = {
      {"accepted in MQTT 5", {0}, {MqttProtocol::V5}, {Kind::Poll}, {publishing}},
      {"MQTT 5's unsupported version",
       {0x84, 0},
       {MqttProtocol::V5, MqttProtocol::V311},
       {Kind::Connect, Kind::Poll},
       {publishing}},
      {"MQTT 3.1.1's unacceptable version",
       {1, 0},
       {MqttProtocol::V5, MqttProtocol::V311},
       {Kind::Connect, Kind::Poll},
       {publishing}},
      {"refused in MQTT 5: no fallback",
       {0x87, 0},
       {MqttProtocol::V5, MqttProtocol::V5},
       {Kind::Sleep, Kind::Poll},
       {refused + "135", publishing}},
      {"refused in 3.1.1 too: no further fallback",
       {0x84, 1, 5},
       {MqttProtocol::V5, MqttProtocol::V311, MqttProtocol::V311},
       {Kind::Connect, Kind::Sleep, Kind::Sleep},
       {refused + "1", refused + "5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lines.clear();
    begin(false);
    std::vector<MqttProtocol> spoken;
    std::vector<Kind> after;
    SessionStep step = next();
    for (const int code : c.answers) {
      ASSERT_EQ(step.kind, Kind::Connect);
      spoken.push_back(step.connect.protocol);
      step = answer(code);
      after.push_back(step.kind);
      if (step.kind == Kind::Sleep) {
        now += step.wait;
        step = next();
      }
    }
    EXPECT_EQ(spoken, c.spoken);
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(PublishSessionTest, ConnectsAsTheRelayWithOfflineAsItsWillAndSaysOnlineWhenAccepted) {
  begin(false);
  const SessionStep first = next();
  ASSERT_EQ(first.kind, Kind::Connect);
  const MqttMessage offline{
      .topic = "rocof/site/status", .payload = "offline", .qos = 1, .retain = true};
  EXPECT_EQ(first.connect, (ConnectRequest{.clientId = "rocof-viewer-site",
                                           .protocol = MqttProtocol::V5,
                                           .keepalive = 30s,
                                           .will = offline}));
  EXPECT_FALSE(mailbox->connected());
  answer(0);
  EXPECT_TRUE(mailbox->connected());
  EXPECT_THAT(link.on("rocof/site/status"),
              ElementsAre(MqttMessage{
                  .topic = "rocof/site/status", .payload = "online", .qos = 1, .retain = true}));
}

struct ResendCase {
  const char* what;
  std::vector<std::uint64_t> acknowledged;
  std::optional<std::uint64_t> refused;  // the client would not take this one
  std::vector<std::uint64_t> firstSent;
  std::vector<std::uint64_t> nextSent;  // on the next connection
};

TEST_F(PublishSessionTest, SendsWhatWasNotAcknowledgedFirstOnTheNextConnectionInSeqOrder) {
  const std::vector<ResendCase> cases = {
      {"none acknowledged", {}, std::nullopt, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6}},
      {"the oldest acknowledged", {1, 2}, std::nullopt, {1, 2, 3, 4, 5}, {3, 4, 5, 6}},
      {"acknowledged out of order", {4, 2}, std::nullopt, {1, 2, 3, 4, 5}, {1, 3, 5, 6}},
      {"all acknowledged", {5, 4, 3, 2, 1}, std::nullopt, {1, 2, 3, 4, 5}, {6}},
      {"one the client would not take", {}, 3, {1, 2}, {1, 2, 3, 4, 5, 6}},
  };
  for (const bool journal : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (journal ? ", with a journal" : ", without one"));
      link = FakeLink();
      outbox.clear();
      begin(journal);
      link.refuseSeq = c.refused;
      for (std::uint64_t seq = 1; seq <= 5; ++seq) add(trip(seq));
      SessionStep step = connect();
      EXPECT_EQ(link.eventSeqs(), c.firstSent);
      if (c.refused) {
        EXPECT_EQ(step.kind, Kind::Sleep);  // that connection is over
      } else {
        for (const std::uint64_t seq : c.acknowledged) acknowledge(seq);
        session->disconnected("connection was lost");
        step = next();
      }
      ASSERT_EQ(step.kind, Kind::Sleep);
      add(trip(6));
      const std::size_t before = link.eventSeqs().size();
      now += step.wait;
      connect();
      EXPECT_EQ(link.eventSeqs(before), c.nextSent);
    }
  }
}

TEST_F(PublishSessionTest, AnEventTheClientWouldNotTakeWhileResendingKeepsItsPlace) {
  for (const bool journal : {true, false}) {
    SCOPED_TRACE(journal ? "with a journal" : "without one");
    link = FakeLink();
    outbox.clear();
    begin(journal);
    for (std::uint64_t seq = 1; seq <= 4; ++seq) add(trip(seq));
    connect();
    session->disconnected("connection was lost");
    now += next().wait;
    link.refuseSeq = 2;
    EXPECT_EQ(next().kind, Kind::Connect);
    EXPECT_EQ(answer(0).kind, Kind::Sleep);
    now += 2s;
    const std::size_t before = link.eventSeqs().size();
    EXPECT_EQ(next().kind, Kind::Connect);
    answer(0);
    EXPECT_EQ(link.eventSeqs(before), (std::vector<std::uint64_t>{1, 2, 3, 4}));
  }
}

struct LossCase {
  const char* what;
  bool accepted;  // the broker accepted the connection first
  std::function<void(PublishSessionTest&)> fail;
  std::string line;
};

TEST_F(PublishSessionTest, TellsWhyEachConnectionEndedAndTriesAgainAfterAPause) {
  const std::vector<LossCase> cases = {
      {"the connection cannot be started", false,
       [](PublishSessionTest& t) { t.session->connectFailed("Connection refused"); },
       "cannot connect to the MQTT broker " + Broker + ": Connection refused"},
      {"the socket fails before an answer", false,
       [](PublishSessionTest& t) {
         EXPECT_EQ(t.next().kind, Kind::Poll);
         t.session->pollFailed("protocol error");
       },
       "cannot connect to the MQTT broker " + Broker + ": protocol error"},
      {"no answer to CONNECT", false,
       [](PublishSessionTest& t) {
         EXPECT_EQ(t.next().kind, Kind::Poll);
         t.now += 10s;  // not yet
         EXPECT_EQ(t.next().kind, Kind::Poll);
         t.now += 1ms;
       },
       "cannot connect to the MQTT broker " + Broker + ": no answer to CONNECT within 10 s"},
      {"refused", false,
       [](PublishSessionTest& t) {
         EXPECT_EQ(t.next().kind, Kind::Poll);
         t.session->connectAnswered(t.now, 0x87, "Not authorized");
       },
       "the MQTT broker " + Broker + " refused the connection: Not authorized"},
      {"lost", true, [](PublishSessionTest& t) { t.session->disconnected("connection was lost"); },
       "lost the MQTT broker " + Broker + ": connection was lost"},
      {"the socket fails", true,
       [](PublishSessionTest& t) { t.session->pollFailed("The connection was lost."); },
       "lost the MQTT broker " + Broker + ": The connection was lost."},
      {"the broker refuses to take events", true,
       [](PublishSessionTest& t) {
         t.add(trip(1));
         t.next();
         t.session->published(t.now, t.link.idOf(1), 0x87, "Not authorized");
       },
       "the MQTT broker " + Broker +
           " refused to take events on rocof/site/events: Not authorized"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    link = FakeLink();
    begin(false);
    if (c.accepted) {
      connect();
    } else {
      EXPECT_EQ(next().kind, Kind::Connect);
    }
    lines.clear();
    c.fail(*this);
    const SessionStep step = next();
    EXPECT_EQ(step.kind, Kind::Sleep);
    EXPECT_EQ(step.wait, 1s);
    EXPECT_THAT(lines, ElementsAre(c.line));
    EXPECT_EQ(link.closes, 1);
    EXPECT_FALSE(mailbox->connected());
  }
}

TEST_F(PublishSessionTest, PausesLongerAfterEachFailureAndTellsTheSameLineOnceAMinute) {
  begin(false);
  std::vector<std::chrono::milliseconds> pauses;
  for (int attempt = 0; attempt < 8; ++attempt) {
    ASSERT_EQ(next().kind, Kind::Connect);
    session->connectFailed("Connection refused");
    const SessionStep step = next();
    ASSERT_EQ(step.kind, Kind::Sleep);
    pauses.push_back(step.wait);
    // A wake before the pause is over (an event came) sleeps on.
    now += step.wait / 2;
    EXPECT_EQ(next().kind, Kind::Sleep);
    now += step.wait - step.wait / 2;
  }
  EXPECT_THAT(pauses, ElementsAre(1s, 2s, 4s, 8s, 16s, 30s, 30s, 30s));
  // At 0 s and at 61 s.
  EXPECT_EQ(lines, std::vector<std::string>(
                       2, "cannot connect to the MQTT broker " + Broker + ": Connection refused"));
  // A connection made and held: after its loss the pause is the first again.
  EXPECT_EQ(next().kind, Kind::Connect);
  answer(0);
  now += PublishSession::HeldFor;
  EXPECT_EQ(next().kind, Kind::Poll);
  session->disconnected("connection was lost");
  EXPECT_EQ(next().wait, 1s);
}

struct RefusalCase {
  const char* what;
  // Ends the attempt that the last step began, as the broker refuses it.
  std::function<void(PublishSessionTest&)> refuse;
};

// A broker that refuses again on each attempt, however far the connection
// got, is tried after pauses that grow as after any failure: a refusal
// right after connecting makes no connection of its own.
TEST_F(PublishSessionTest, PausesLongerAfterEachRefusalEvenOfAnAcceptedConnection) {
  const auto accepted = [](PublishSessionTest& t) {
    EXPECT_EQ(t.next().kind, Kind::Poll);
    t.session->connectAnswered(t.now, 0, "Success");
  };
  // The events topic refused by an ACL (MQTT 5's PUBACK 0x87).
  const auto eventRefused = [accepted](PublishSessionTest& t) {
    accepted(t);
    EXPECT_EQ(t.next().kind, Kind::Poll);  // sends the event that waits
    t.session->published(t.now, t.link.idOf(1), 0x87, "Not authorized");
  };
  const std::vector<RefusalCase> cases = {
      {"CONNECT refused",
       [](PublishSessionTest& t) {
         EXPECT_EQ(t.next().kind, Kind::Poll);
         t.session->connectAnswered(t.now, 0x87, "Not authorized");
       }},
      {"an event refused", eventRefused},
      {"an event refused, then the broker disconnects",
       [eventRefused](PublishSessionTest& t) {
         eventRefused(t);
         t.session->disconnected("Not authorized");
       }},
      {"an event refused after a while",
       [accepted](PublishSessionTest& t) {
         accepted(t);
         t.now += PublishSession::HeldFor - 1s;
         EXPECT_EQ(t.next().kind, Kind::Poll);
         t.session->published(t.now, t.link.idOf(1), 0x87, "Not authorized");
       }},
      {"dropped by the broker right after connecting",
       [accepted](PublishSessionTest& t) {
         accepted(t);
         t.session->disconnected("Connection lost");
       }},
      {"the socket fails right after connecting",
       [accepted](PublishSessionTest& t) {
         accepted(t);
         t.session->pollFailed("The connection was lost.");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    link = FakeLink();
    begin(true);
    add(trip(1));
    std::vector<std::chrono::milliseconds> pauses;
    for (int attempt = 0; attempt < 7; ++attempt) {
      ASSERT_EQ(next().kind, Kind::Connect);
      c.refuse(*this);
      const SessionStep step = next();
      ASSERT_EQ(step.kind, Kind::Sleep);
      pauses.push_back(step.wait);
      now += step.wait;
    }
    EXPECT_THAT(pauses, ElementsAre(1s, 2s, 4s, 8s, 16s, 30s, 30s));
    // The viewer is still there: "offline" is left to the Last Will.
    for (const MqttMessage& m : link.on("rocof/site/status")) EXPECT_NE(m.payload, "offline");
    EXPECT_EQ(link.disconnects, 0);
  }
}

// A broker that takes an event has made a connection, however soon it is
// lost.
TEST_F(PublishSessionTest, AConnectionThatTookAnEventStartsThePausesAgain) {
  begin(true);
  for (int attempt = 0; attempt < 4; ++attempt) {
    ASSERT_EQ(next().kind, Kind::Connect);
    session->connectFailed("Connection refused");
    now += next().wait;
  }
  add(trip(1));
  connect();
  acknowledge(1);
  session->disconnected("connection was lost");
  EXPECT_EQ(next().wait, 1s);
}

TEST_F(PublishSessionTest, KeepsSpeakingMqtt311AfterALoss) {
  begin(false);
  EXPECT_EQ(next().kind, Kind::Connect);
  ASSERT_EQ(answer(0x84).kind, Kind::Connect);
  answer(0);
  session->disconnected("connection was lost");
  now += next().wait;
  const SessionStep again = next();
  ASSERT_EQ(again.kind, Kind::Connect);
  EXPECT_EQ(again.connect.protocol, MqttProtocol::V311);
}

TEST_F(PublishSessionTest, MarksAsHistoricalWhatWaitedWhileTheBrokerWasAway) {
  clock.unixMs = 1000000;  // the run begins
  begin(false);
  add(trip(1, 900000));  // an earlier run's
  add(trip(2, 1000500));
  connect();  // at the first attempt
  const auto first = link.on("rocof/site/events");
  ASSERT_EQ(first.size(), 2u);
  EXPECT_THAT(first[0].payload, HasSubstr("\"historical\":true"));
  EXPECT_THAT(first[1].payload, Not(HasSubstr("historical")));

  session->disconnected("connection was lost");
  now += next().wait;
  clock.unixMs = 1005000;
  add(trip(3, 1004000));  // while it was away
  connect();
  add(trip(4, 1005000));
  next();
  // 1 and 2 again, as they were not acknowledged, then 3 and 4.
  const auto second = link.on("rocof/site/events");
  ASSERT_EQ(second.size(), 6u);
  EXPECT_EQ(link.eventSeqs(2), (std::vector<std::uint64_t>{1, 2, 3, 4}));
  for (std::size_t i = 2; i < 5; ++i) {
    EXPECT_THAT(second[i].payload, HasSubstr("\"historical\":true")) << i;
  }
  EXPECT_THAT(second[5].payload, Not(HasSubstr("historical")));
}

TEST_F(PublishSessionTest, TellsRowsThatCouldNotBeReadAndCountsThemOnTheNextEvent) {
  begin(true);
  connect();
  outbox.unreadable = 2;
  next();
  EXPECT_THAT(lines, ::testing::Contains("2 rows of the journal's events could not be read"));
  add(trip(1));
  next();
  add(trip(2));
  next();
  const auto sent = link.on("rocof/site/events");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_THAT(sent[0].payload, HasSubstr(",\"unreadable_rows\":2"));
  EXPECT_THAT(sent[1].payload, Not(HasSubstr("unreadable_rows")));
}

TEST_F(PublishSessionTest, SendsTheNewestValuesAtMostOnceEachIntervalWhenTheSocketKeepsUp) {
  settings.valuesEvery = 2s;
  begin(false);
  connect();
  MeasurementSet values{};
  values.frequency = 50.01f;
  EXPECT_TRUE(mailbox->values(values, now));  // due: the thread is woken
  next();
  const MqttMessage expected{.topic = "rocof/site/values",
                             .payload = valuesJson(clock.unixMs, values, true),
                             .qos = 0,
                             .retain = true};
  EXPECT_THAT(link.on("rocof/site/values"), ElementsAre(expected));

  now += 1s;
  values.frequency = 50.02f;
  EXPECT_FALSE(mailbox->values(values, now));  // not due: nothing is woken
  next();
  EXPECT_EQ(link.on("rocof/site/values").size(), 1u);

  now += 1s;
  EXPECT_TRUE(mailbox->values(values, now));
  link.backlog = true;  // earlier bytes still wait for the socket
  next();
  EXPECT_EQ(link.on("rocof/site/values").size(), 1u);
  link.backlog = false;
  next();
  ASSERT_EQ(link.on("rocof/site/values").size(), 2u);
  EXPECT_THAT(link.on("rocof/site/values")[1].payload, HasSubstr("50.02"));

  now += 5s;  // due, but nothing new
  next();
  EXPECT_EQ(link.on("rocof/site/values").size(), 2u);
}

struct CadenceStep {
  int atMs;
  enum { Move, Due, DueAtEnd } what;
  bool due;  // for Due and DueAtEnd
};

TEST(CursorCadence, WritesAMovedCursorAtOnceThenAtMostEvery250MsAndAtTheEnd) {
  const std::vector<CadenceStep> steps = {
      {0, CadenceStep::Due, false},  // nothing moved
      {10, CadenceStep::Move, false},       {10, CadenceStep::Due, true},
      {100, CadenceStep::Move, false},      {100, CadenceStep::Due, false},
      {259, CadenceStep::Due, false},       {260, CadenceStep::Due, true},
      {900, CadenceStep::Due, false},  // written, nothing moved since
      {1000, CadenceStep::Move, false},     {1000, CadenceStep::Due, true},
      {1100, CadenceStep::Move, false},     {1101, CadenceStep::DueAtEnd, true},
      {1102, CadenceStep::DueAtEnd, false},
  };
  CursorCadence cadence;
  const SteadyTime start = SteadyTime{} + 1h;
  for (const auto& s : steps) {
    const SteadyTime at = start + std::chrono::milliseconds(s.atMs);
    if (s.what == CadenceStep::Move) {
      cadence.moved();
      EXPECT_TRUE(cadence.unwritten());
      continue;
    }
    EXPECT_EQ(cadence.due(at, s.what == CadenceStep::DueAtEnd), s.due) << "at " << s.atMs;
    if (s.due) {
      EXPECT_FALSE(cadence.unwritten());
    }
  }
}

TEST_F(PublishSessionTest, WritesTheCursorAsTheBrokerAcknowledgesAndWakesInTimeToWriteIt) {
  begin(true);
  for (std::uint64_t seq = 1; seq <= 3; ++seq) add(trip(seq));
  connect();
  const SteadyTime start = now;
  acknowledge(1);
  EXPECT_EQ(next().wait, 1000ms);  // written at once: nothing waits
  now += 100ms;
  acknowledge(2);
  EXPECT_EQ(next().wait, 250ms);  // too soon to write again
  now += 250ms;
  EXPECT_EQ(next().wait, 1000ms);
  now += 50ms;
  acknowledge(3);
  next();
  // The end writes what moved since.
  mailbox->requestStop(now + 3s);
  for (int step = 0; step < 10 && next().kind != Kind::Finished; ++step) {
    session->published(now, link.idOfLast(), 0, "Success");  // "offline"
  }
  ASSERT_EQ(outbox.stored.size(), 3u);
  EXPECT_EQ(outbox.storedSeqs(), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(outbox.stored[0].first - start, 0ms);
  EXPECT_EQ(outbox.stored[1].first - start, 350ms);
  EXPECT_EQ(outbox.stored[2].first - start, 400ms);
  EXPECT_EQ(mailbox->unsentEvents(), 0u);
}

TEST_F(PublishSessionTest, WithoutAJournalNoCursorIsWrittenNorWaitedFor) {
  begin(false);
  add(trip(1));
  add(trip(2));
  connect();
  acknowledge(1);
  EXPECT_EQ(next().wait, 1000ms);
  now += 100ms;
  acknowledge(2);
  EXPECT_EQ(next().wait, 1000ms);
  EXPECT_THAT(outbox.stored, IsEmpty());
}

TEST_F(PublishSessionTest, TellsACursorThatCannotBeWrittenOnceAMinute) {
  begin(true);
  for (std::uint64_t seq = 1; seq <= 2; ++seq) add(trip(seq));
  connect();
  outbox.storeProblem = "cannot write journal/mqtt-sent.new: No space left on device";
  acknowledge(1);
  next();
  now += 300ms;
  acknowledge(2);
  next();
  EXPECT_EQ(outbox.storedSeqs(), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_THAT(lines, ElementsAre(HasSubstr("publishing"), outbox.storeProblem));
}

TEST_F(PublishSessionTest, AJournalThatIsNotTheCursorsIsSentFromItsFirstRow) {
  begin(true, 5);  // the cursor of an older journal
  for (std::uint64_t seq = 1; seq <= 3; ++seq) add(trip(seq));
  connect();
  EXPECT_THAT(outbox.rewinds, ElementsAre(0u));
  EXPECT_EQ(link.eventSeqs(), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(outbox.storedSeqs(), (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(mailbox->unsentEvents(), 3u);
}

TEST_F(PublishSessionTest, TheEndSendsWhatIsLeftThenOfflineThenDisconnects) {
  begin(true);
  for (std::uint64_t seq = 1; seq <= 3; ++seq) add(trip(seq));
  connect();
  mailbox->requestStop(now + 3s);
  add(trip(4));  // a last row, written as the run ends
  EXPECT_EQ(next(), SessionStep::poll(50ms));
  EXPECT_EQ(link.eventSeqs(), (std::vector<std::uint64_t>{1, 2, 3, 4}));
  // Not "offline" yet: first the events' acknowledgements.
  EXPECT_EQ(link.on("rocof/site/status").size(), 1u);
  acknowledge(1);
  EXPECT_EQ(next(), SessionStep::poll(50ms));
  EXPECT_EQ(link.on("rocof/site/status").size(), 1u);
  for (std::uint64_t seq = 2; seq <= 4; ++seq) acknowledge(seq);
  EXPECT_EQ(next().kind, Kind::Poll);  // waiting for "offline" to be taken
  const MqttMessage offline{
      .topic = "rocof/site/status", .payload = "offline", .qos = 1, .retain = true};
  EXPECT_EQ(link.handed.back().message, offline);
  session->published(now, link.idOfLast(), 0, "Success");
  EXPECT_EQ(link.disconnects, 0);
  EXPECT_EQ(next().kind, Kind::Poll);  // one more look, to send DISCONNECT
  EXPECT_EQ(link.disconnects, 1);
  session->disconnected("");  // the orderly end: not a loss
  EXPECT_EQ(next().kind, Kind::Finished);
  EXPECT_EQ(next().kind, Kind::Finished);
  EXPECT_EQ(link.closes, 1);
  EXPECT_FALSE(mailbox->connected());
  EXPECT_THAT(lines, ElementsAre(HasSubstr("publishing")));
  EXPECT_EQ(outbox.storedSeqs().back(), 4u);
  EXPECT_EQ(mailbox->awaitEnd(0ms), "");
}

TEST_F(PublishSessionTest, AnEndWithNoTimeLeftSaysOfflineAndNamesTheRowsKeptInTheJournal) {
  begin(true, 10);
  for (std::uint64_t seq = 11; seq <= 12; ++seq) add(trip(seq));
  connect();
  // Less than the second kept for "offline": no more waiting for events.
  mailbox->requestStop(now + 500ms);
  EXPECT_EQ(next().kind, Kind::Poll);
  EXPECT_EQ(link.handed.back().message.payload, "offline");
  now += 400ms;
  EXPECT_EQ(next().kind, Kind::Poll);
  now += 100ms;  // by when it had to end: "offline" is given up on
  EXPECT_EQ(next().kind, Kind::Poll);
  EXPECT_EQ(link.disconnects, 1);
  EXPECT_EQ(next().kind, Kind::Finished);
  EXPECT_EQ(mailbox->awaitEnd(0ms),
            "2 events not acknowledged by the MQTT broker (seq 11 to 12), kept in the journal for "
            "the next run");
}

TEST_F(PublishSessionTest, ASocketThatFailsAtTheEndEndsItWithoutWaitingOn) {
  // While events wait for their acknowledgements: no "offline" (the broker
  // publishes the Last Will).
  begin(false);
  add(trip(1));
  connect();
  mailbox->requestStop(now + 3s);
  EXPECT_EQ(next(), SessionStep::poll(50ms));
  session->pollFailed("The connection was lost.");
  EXPECT_EQ(next().kind, Kind::Finished);
  EXPECT_EQ(link.on("rocof/site/status").size(), 1u);
  EXPECT_EQ(link.disconnects, 0);
  EXPECT_EQ(mailbox->awaitEnd(0ms),
            "1 event not acknowledged by the MQTT broker, lost with the run (no --log)");

  // While "offline" waits for its acknowledgement: DISCONNECT at once.
  link = FakeLink();
  begin(false);
  connect();
  mailbox->requestStop(now + 3s);
  EXPECT_EQ(next(), SessionStep::poll(50ms));
  EXPECT_EQ(link.handed.back().message.payload, "offline");
  session->pollFailed("The connection was lost.");
  EXPECT_EQ(next(), SessionStep::poll(50ms));
  EXPECT_EQ(link.disconnects, 1);
  EXPECT_EQ(next().kind, Kind::Finished);
}

TEST_F(PublishSessionTest, AnEndWithoutAConnectionSendsNothingAndNamesWhatIsLost) {
  begin(false);
  add(trip(1));
  EXPECT_EQ(next().kind, Kind::Connect);
  session->connectFailed("Connection refused");
  EXPECT_EQ(next().kind, Kind::Sleep);
  mailbox->requestStop(now + 3s);
  EXPECT_EQ(next().kind, Kind::Finished);
  EXPECT_THAT(link.handed, IsEmpty());
  EXPECT_EQ(link.disconnects, 0);
  EXPECT_EQ(mailbox->awaitEnd(0ms),
            "1 event not acknowledged by the MQTT broker, lost with the run (no --log)");
}

struct UnsentCase {
  std::uint64_t unsent;
  std::optional<std::uint64_t> cursor;
  const char* text;
};

TEST(UnsentEventsText, NamesTheEventsTheBrokerDidNotAcknowledge) {
  const std::vector<UnsentCase> cases = {
      {0, std::nullopt, ""},
      {0, 7, ""},
      {1, std::nullopt,
       "1 event not acknowledged by the MQTT broker, lost with the run (no --log)"},
      {3, std::nullopt,
       "3 events not acknowledged by the MQTT broker, lost with the run (no --log)"},
      {1, 4,
       "1 event not acknowledged by the MQTT broker (seq 5), kept in the journal for the next run"},
      {2, 0,
       "2 events not acknowledged by the MQTT broker (seq 1 to 2), kept in the journal for the "
       "next run"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unsentEventsText(c.unsent, c.cursor), c.text) << c.unsent;
  }
}

struct RewindCase {
  std::uint64_t cursor;
  std::vector<std::uint64_t> seqs;  // the journal's rows, as written
  bool rewind;
};

TEST(PublishMailbox, SendsAJournalAgainWhoseFirstRowIsNotAfterTheCursor) {
  const std::vector<RewindCase> cases = {
      {5, {6, 7}, false}, {5, {5, 6}, true},  {5, {3, 4}, true},
      {0, {1}, false},    {5, {6, 1}, false},  // only the first row tells
  };
  for (const auto& c : cases) {
    PublishMailbox mailbox(10, true);
    mailbox.showAcknowledged(c.cursor);
    for (const std::uint64_t seq : c.seqs) mailbox.journalEvent(seq);
    EXPECT_EQ(mailbox.takeRewind(), c.rewind) << c.cursor << " then " << c.seqs.front();
    EXPECT_FALSE(mailbox.takeRewind());
  }
}

TEST(PublishMailbox, CountsTheUnsentByTheJournalsSeqOrByWhatWaitsInMemory) {
  PublishMailbox journal(10, true);
  journal.showAcknowledged(2);
  journal.journalEvent(5);
  EXPECT_EQ(journal.unsentEvents(), 3u);
  journal.showNewestRead(7);  // rows read before the journal told of them
  EXPECT_EQ(journal.unsentEvents(), 5u);
  journal.showAcknowledged(7);
  EXPECT_EQ(journal.unsentEvents(), 0u);

  PublishMailbox memory(10, false);
  memory.event(trip(1));
  memory.event(trip(2));
  memory.showInWindow(3);
  EXPECT_EQ(memory.unsentEvents(), 5u);
}

TEST(PublishMailbox, HandsTheEndsSentenceToTheWaitingThread) {
  PublishMailbox mailbox(10, false);
  EXPECT_EQ(mailbox.stopBy(), std::nullopt);
  const SteadyTime by = SteadyTime{} + 1h;
  mailbox.requestStop(by);
  mailbox.requestStop(by + 1s);  // the first request's time holds
  EXPECT_EQ(mailbox.stopBy(), by);
  EXPECT_EQ(mailbox.awaitEnd(0ms), std::nullopt);  // not ended yet
  mailbox.ended("1 event not acknowledged");
  EXPECT_EQ(mailbox.awaitEnd(0ms), "1 event not acknowledged");
}

}  // namespace
}  // namespace rocof
