#include "run/viewer_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>

#include "platform/linux_serial_device.h"
#include "platform/network_serial_device.h"
#include "platform/signal_watcher.h"
#include "platform/standard_descriptors.h"
#include "run/mqtt_settings_check.h"

namespace rocof {
namespace {

std::int64_t steadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t steadyMillis() {
  return steadyMicros() / 1000;
}

}  // namespace

ViewerRun::ViewerRun(const CommandLine& line, std::string name, std::string version, RunParts parts)
    : line_(line), name_(std::move(name)), version_(std::move(version)), parts_(std::move(parts)) {
  if (!parts_.makePublisher) {
    parts_.makePublisher = [](MqttSettings settings, Clock& clock, Publisher::Say say) {
      return std::make_unique<MqttPublisher>(std::move(settings), clock, std::move(say));
    };
  }
}

ViewerRun::~ViewerRun() = default;

RunResult ViewerRun::run() {
  // A replay at full speed without a terminal prints its last picture on
  // standard output: a closed one is kept from other files too, and said.
  outputClosed_ = standardOutputClosed();
  keepStandardDescriptorsOpen(line_.headless || (line_.fastest && outputClosed_));
  SignalWatcher::blockWatchedSignals();
  // Without a screen, what the run says goes to standard error from a
  // thread of its own: standard error that blocks or fails never holds the
  // run up.
  if (line_.headless) errorLines_.emplace();
  // When standard error is the system journal (a service's), each event
  // goes there as a structured entry instead of a plain line.
  if (standardErrorIsJournal()) systemJournal_.emplace(name_);
  // A replay at full speed needs no terminal: without one on standard
  // output it draws nothing and prints its last picture at the end.
  screenless_ = line_.headless || (line_.fastest && !isatty(STDOUT_FILENO));
  printsLastPicture_ = screenless_ && !line_.headless;

  if (const Problem refused = check()) {
    say(refused.text());
    return finish(1);
  }
  if (const Problem refused = assemble()) {
    // The terminal is given back first.
    if (screenTaken_) screen_.finish(ConsoleGrid{});
    say(refused.text());
    return finish(1);
  }
  const int status = runProgram();
  endParts();
  takeTheAnswer();
  RunResult result = finish(status);
  if (capture_) result.capturedCharacters = capture_->handedOver();
  return result;
}

JournalSettings ViewerRun::journalSettings() const {
  // One set for the journal's rows and the stage's bursts.
  return JournalSettings{line_.logEverySeconds * 1000LL, line_.logBufferRows};
}

// --- 1. Check ---------------------------------------------------------

Problem ViewerRun::check() {
  for (Problem (ViewerRun::*step)() :
       {&ViewerRun::openReplay, &ViewerRun::openJournal, &ViewerRun::openRecords,
        &ViewerRun::makePublisher, &ViewerRun::startMetrics}) {
    if (Problem refused = (this->*step)()) return refused;
  }
  startServiceManager();
  return takeScreen();
}

Problem ViewerRun::openReplay() {
  // A capture that cannot be played is the problem to tell, whatever the
  // terminal. A replay's journal and records read the capture's clock.
  if (!line_.replay) return {};
  std::string problem;
  replay_ =
      ReplaySession::open(*line_.replay, line_.fastest ? std::nullopt : std::optional(line_.speed),
                          systemClock_, problem);
  if (!replay_) return Problem(problem);
  clock_ = &replay_->clock();
  return {};
}

Problem ViewerRun::openJournal() {
  if (!line_.logFolder) return {};
  journalFolder_.emplace(*line_.logFolder);
  journal_.emplace(*journalFolder_, *clock_, journalSettings(),
                   JournalTiming{.longestFinish = FinishDeadline});
  return journal_->open();
}

Problem ViewerRun::openRecords() {
  // With the journal, every trip writes a disturbance record to its
  // records folder.
  if (!line_.logFolder) return {};
  recordFolder_.emplace(*line_.logFolder + "/records");
  records_.emplace(*recordFolder_, RecordSource{line_.relayId, version()});
  Result<std::vector<std::string>> unfinished = records_->open();
  if (!unfinished) return Problem(unfinished.problem());
  // A run that was stopped while a record was open lost it: the journal
  // says so, by the name its trip's row gave.
  for (const std::string& lost : unfinished.value()) {
    static_cast<void>(journal_->event(
        EventKind::LogGap,
        "record " + lost + " was lost: the run that made it ended before writing it", std::nullopt,
        std::nullopt, lost));
  }
  return {};
}

Problem ViewerRun::makePublisher() {
  if (!line_.mqtt) return {};
  Result<MqttSettings> settings = checkMqttSettings(line_, std::getenv("ROCOF_MQTT_PASSWORD"));
  if (!settings) return Problem(settings.problem());
  publisher_ = parts_.makePublisher(std::move(settings).value(), *clock_,
                                    [this](const std::string& text) { tellFromPublisher(text); });
  return {};
}

Problem ViewerRun::startMetrics() {
  // Its thread answers from the snapshot that the metrics output publishes,
  // and from the sources registered here, which outlive the endpoint.
  if (!line_.metrics) return {};
  metricsOutput_.emplace(metricsSnapshot_, *clock_);
  metricsPage_.emplace(metricsSnapshot_, MetricsLabels{line_.relayId, version_});
  if (journal_) metricsPage_->add(journalMetrics_.emplace(*journal_));
  if (publisher_) metricsPage_->add(publisherMetrics_.emplace(*publisher_));
  Result<std::unique_ptr<MetricsServer>> server =
      MetricsServer::start(*line_.metrics, *metricsPage_);
  if (!server) return Problem(server.problem());
  metricsServer_ = std::move(server).value();
  return {};
}

void ViewerRun::startServiceManager() {
  // The service manager, when one started the viewer (NOTIFY_SOCKET), hears
  // how the run stands, and its watchdog, when it keeps one, is fed by the
  // program's thread. One that cannot be told is said once; the run goes on.
  notifier_ = SystemdNotifier::fromEnvironment();
  if (!notifier_) return;
  if (const Problem problem = notifier_->check()) say(problem.text());
  std::string problem;
  if (const auto interval = SystemdNotifier::watchdogInterval(problem)) {
    watchdog_.emplace(*notifier_, *interval / 2);
  }
  if (!problem.empty()) say(problem);
}

Problem ViewerRun::takeScreen() {
  if (screenless_) return {};
  if (Problem problem = screen_.start()) return problem;
  screenTaken_ = true;
  return {};
}

// --- 2. Assemble --------------------------------------------------------

Problem ViewerRun::assemble() {
  std::string port = line_.port.value_or("/dev/ttyS0");
  if (line_.demo) {
    if (const Problem problem = demo_.start()) {
      return Problem("cannot start the demo relay: " + problem.text());
    }
    port = demo_.devicePath();
  }
  if (line_.capture) {
    Result<std::unique_ptr<CaptureWriter>> capture =
        CaptureWriter::create(*line_.capture, port, systemClock_);
    if (!capture) return Problem(capture.problem());
    capture_ = std::move(capture).value();
  }
  if (line_.networkPort) {
    portDevice_ = std::make_unique<NetworkSerialDevice>(*line_.networkPort);
  } else {
    auto local = std::make_unique<LinuxSerialDevice>(
        std::map<int, std::string>{{1, port}, {2, "/dev/ttyS1"}});
    // The record names the demo, and where it runs.
    if (line_.demo) local->nameAs(1, "demo relay on " + port);
    portDevice_ = std::move(local);
  }
  portDevice_->setReceiveTap(capture_.get());

  // A replay at full speed draws at most 25 times a second.
  Terminal& drawn = screenless_ ? static_cast<Terminal&>(nowhere_) : screen_;
  terminal_ = &drawn;
  if (line_.fastest) terminal_ = &throttled_.emplace(drawn, FastestDrawsPerSecond, steadyMicros);

  if (publisher_) {
    if (const std::string problem = publisher_->start(); !problem.empty()) {
      tellFromPublisher(problem);
    }
  }
  registerOutputs();
  SerialDevice& serial = replay_ ? replay_->device() : *portDevice_;
  program_.emplace(serial, *terminal_, *clock_, *stage_,
                   watchdog_ ? static_cast<Heartbeat&>(*watchdog_) : Heartbeat::none());
  return {};
}

void ViewerRun::registerOutputs() {
  // Every output of the run, in the order each is told; none reads another.
  // The journal numbers the events and the records name a trip's record.
  stage_.emplace(*clock_, version(), journalSettings(), line_.relayId);
  if (records_) {
    // A replay's records read the capture's clock and claim nothing of the
    // computer's, so that every replay writes the same ones.
    recordOutput_.emplace(*records_, *clock_,
                          replay_ ? static_cast<ClockCondition&>(captureClock_) : kernelClock_,
                          RecordWindowSettings{line_.recordPreSeconds, line_.recordPostSeconds});
    stage_->nameRecordsWith(*recordOutput_);
    stage_->add(*recordOutput_);
  }
  if (journal_) stage_->keepEventsIn(journalOutput_.emplace(*journal_));
  if (publisher_) stage_->add(mqttOutput_.emplace(*publisher_));
  if (systemJournal_) {
    stage_->add(noticeOutput_.emplace(*systemJournal_));
  } else if (errorLines_) {
    stage_->add(noticeOutput_.emplace(*errorLines_));
  }
  if (notifier_) stage_->add(serviceOutput_.emplace(*notifier_, steadyMillis));
  if (metricsOutput_) stage_->add(*metricsOutput_);
  // The trend plots below the picture, on a terminal tall enough.
  if (!screenless_ && line_.trendMinutes > 0) {
    stage_->add(
        trendOutput_.emplace(screen_, *clock_, steadyMillis,
                             TrendSettings{static_cast<std::int64_t>(line_.trendMinutes * 60000),
                                           line_.trendAscii ? Glyphs::Ascii : Glyphs::Braille}));
  }
}

// --- 3. Run -------------------------------------------------------------

int ViewerRun::runProgram() {
  Program& program = *program_;
  if (watchdog_) watchdog_->start([&program] { program.wake(); });
  if (replay_) replay_->setAtEnd([&program] { program.endRun("end of replay"); });
  SignalWatcher::Actions actions{.resized = [this] { screen_.noteResize(); },
                                 .continued = [this] { screen_.noteContinued(); },
                                 .wake = [&program] { program.wake(); }};
  if (screenless_) actions.resized = actions.continued = nullptr;
  SignalWatcher signals(program.breakRequest(), actions, screenless_ ? -1 : STDOUT_FILENO);
  if (parts_.running) parts_.running(program);
  const int status = program.run();
  // Where the events are told, the end told the failure with its number.
  if (!noticeOutput_) failure_ = program.openFailure();
  return status;
}

// --- 4. End the parts ---------------------------------------------------

void ViewerRun::endParts() {
  if (watchdog_) watchdog_->stop();
  RecordLosses recordLosses;
  LossReport journalLosses;
  if (records_) recordLosses = records_->finish(FinishDeadline);
  if (journal_) journalLosses = journal_->finish();
  if (publisher_) {
    const std::string unsent = publisher_->finish(PublisherSendTime);
    for (const std::string& text : publisherLines_.take()) say(text);
    if (!unsent.empty()) say(unsent);
    partsLeftRunning_ = partsLeftRunning_ || publisher_->stuck();
  }
  if (capture_) {
    captureProblem_ = capture_->finish(FinishDeadline);
    partsLeftRunning_ = partsLeftRunning_ || capture_->stuck();
  }
  // A record with holes must not look like success.
  if (journalLosses.any()) {
    lossLines_.push_back("journal " + *line_.logFolder + ": " + describeLosses(journalLosses));
  }
  if (recordLosses.any()) {
    lossLines_.push_back("records " + recordFolder_->path() + ": " +
                         describeRecordLosses(recordLosses));
  }
  partsLeftRunning_ = partsLeftRunning_ || journalLosses.stuck || recordLosses.stuck;
}

// --- 5. The run's answer and its status -----------------------------------

void ViewerRun::takeTheAnswer() {
  if (printsLastPicture_) {
    // The picture is the run's answer: one that cannot be written (a full
    // disk, /dev/full, no standard output) fails the run.
    errno = 0;
    if (!outputClosed_) std::cout << pictureText(nowhere_.lastPicture()) << std::flush;
    if (outputClosed_ || !std::cout) {
      const int error = outputClosed_ ? EBADF : errno;
      pictureProblem_ = "cannot write the last picture to standard output" +
                        (error != 0 ? std::string(": ") + std::strerror(error) : std::string());
    }
  }
  if (replay_) replayProblem_ = replay_->problem();
}

RunResult ViewerRun::finish(int status) {
  // The failure that ended the run; then what stopped its answer: the last
  // picture that could not be written, the replay's own problem (which
  // explains the rest), the capture that stopped.
  std::string failure = failure_;
  const auto add = [&failure, &status](const std::string& problem) {
    failure += (failure.empty() ? "" : "; ") + problem;
    status = 1;
  };
  if (!pictureProblem_.empty()) add(pictureProblem_);
  if (!replayProblem_.empty()) {
    failure = replayProblem_;
    status = 1;
  }
  if (!captureProblem_.empty()) add(captureProblem_);
  if (!failure.empty()) say(failure);
  for (const std::string& line : lossLines_) {
    say(line);
    if (status == 0) status = 1;
  }
  // --- 6. The last lines: standard error and the system journal take them
  // within the deadline, or are left behind.
  if (systemJournal_ && !systemJournal_->finish(FinishDeadline)) partsLeftRunning_ = true;
  if (errorLines_ && !errorLines_->finish(FinishDeadline)) partsLeftRunning_ = true;
  return RunResult{status, partsLeftRunning_, std::nullopt};
}

void ViewerRun::say(const std::string& text) {
  if (errorLines_) {
    errorLines_->postLine(name_ + ": " + text);
  } else {
    std::cerr << name_ << ": " << text << "\n";
  }
}

void ViewerRun::tellFromPublisher(const std::string& text) {
  if (screenless_) {
    say(text);
  } else {
    publisherLines_.hold(text);
  }
}

}  // namespace rocof
