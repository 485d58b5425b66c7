#include "platform/mqtt_publisher.h"

#include "platform/journal_outbox.h"
#include "platform/mosquitto_client.h"
#include "platform/wake_event.h"
#include "publish/publish_session.h"

namespace rocof {
namespace {

using Steady = std::chrono::steady_clock;

}  // namespace

MqttPublisher::MqttPublisher(MqttSettings settings, Clock& clock, Say say)
    : settings_(std::move(settings)),
      clock_(clock),
      say_(std::move(say)),
      mailbox_(settings_.queueCapacity, settings_.journalFolder.has_value()),
      wake_(std::make_unique<WakeEvent>()) {}

MqttPublisher::~MqttPublisher() {
  if (thread_.joinable()) {
    mailbox_.requestStop(Steady::now());
    wake_->signal();
    thread_.join();
  }
  // A thread given up on may still wait on the wake: it stays open.
  if (stuck_) static_cast<void>(wake_.release());
}

std::string MqttPublisher::start() {
  std::string problem;
  std::uint64_t cursor = 0;
  if (settings_.journalFolder) {
    outbox_ = std::make_unique<JournalOutbox>(*settings_.journalFolder, settings_.cursorFileName);
    problem = outbox_->loadCursor();
    cursor = outbox_->cursor();
    mailbox_.showAcknowledged(cursor);
  }
  client_ = std::make_unique<MosquittoClient>(settings_);
  session_ = std::make_unique<PublishSession>(settings_, clock_, mailbox_, *client_, outbox_.get(),
                                              cursor, say_);
  client_->reportTo(*session_);
  thread_ = std::thread([this] { run(); });
  return problem;
}

void MqttPublisher::values(const MeasurementSet& values) {
  // Only when a values message is due: most reports cost no system call.
  if (mailbox_.values(values, Steady::now())) wake_->signal();
}

void MqttPublisher::event(OutboxEvent event) {
  mailbox_.event(std::move(event));
  wake_->signal();
}

void MqttPublisher::journalEvent(std::uint64_t seq) {
  mailbox_.journalEvent(seq);
  wake_->signal();
}

// The publisher's thread: it does what the session says, and tells it what
// came of it.
void MqttPublisher::run() {
  while (true) {
    const SessionStep step = session_->next(Steady::now());
    switch (step.kind) {
      case SessionStep::Kind::Sleep:
        wake_->wait(step.wait);
        break;
      case SessionStep::Kind::Connect:
        if (std::string problem = client_->connect(step.connect); !problem.empty()) {
          session_->connectFailed(std::move(problem));
        }
        break;
      case SessionStep::Kind::Poll:
        if (std::string problem = client_->poll(step.wait, *wake_); !problem.empty()) {
          session_->pollFailed(std::move(problem));
        }
        break;
      case SessionStep::Kind::Finished:
        return;
    }
  }
}

std::string MqttPublisher::finish(std::chrono::milliseconds longest) {
  if (!thread_.joinable()) return {};
  mailbox_.requestStop(Steady::now() + longest);
  wake_->signal();
  // A broker's name that takes long to look up, or a connection that takes
  // long to make, may keep the thread a while longer: then the run ends
  // without it.
  const std::optional<std::string> report = mailbox_.awaitEnd(longest + std::chrono::seconds(2));
  if (!report) {
    thread_.detach();
    stuck_ = true;
    return "the MQTT client did not end in time: its unsent events stay in the journal";
  }
  thread_.join();
  return *report;
}

}  // namespace rocof
