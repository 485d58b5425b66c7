#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "console/headless_terminal.h"
#include "console/throttled_terminal.h"
#include "control/command_line.h"
#include "control/event_recorder.h"
#include "control/journal_recorder.h"
#include "control/metrics_recorder.h"
#include "control/mqtt_recorder.h"
#include "control/program.h"
#include "control/record_recorder.h"
#include "control/recorder_fan_out.h"
#include "control/service_recorder.h"
#include "control/trend_recorder.h"
#include "demo/demo_relay.h"
#include "platform/capture_writer.h"
#include "platform/journal_folder.h"
#include "platform/kernel_clock_condition.h"
#include "platform/linux_serial_device.h"
#include "platform/metrics_server.h"
#include "platform/mqtt_publisher.h"
#include "platform/mqtt_readings.h"
#include "platform/ncurses_terminal.h"
#include "platform/network_serial_device.h"
#include "platform/password_file.h"
#include "platform/record_folder.h"
#include "platform/signal_watcher.h"
#include "platform/standard_descriptors.h"
#include "platform/standard_error_output.h"
#include "platform/system_clock.h"
#include "platform/system_journal_output.h"
#include "platform/systemd_notifier.h"
#include "replay/replay_session.h"
#include "service/watchdog_heartbeat.h"

namespace {

// A replay at full speed draws the screen at most this often.
constexpr int FastestDrawsPerSecond = 25;
// How long the end of a run waits for standard error to take its last lines.
constexpr std::chrono::seconds LongestOutputWait{5};
// How long the end of a run gives the MQTT broker to take the last events.
constexpr std::chrono::seconds LongestMqttFinish{3};

std::int64_t steadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t steadyMillis() {
  return steadyMicros() / 1000;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace rocof;
  const std::string name = "rocof-viewer";
  const CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.action) {
    case CommandLine::Action::Help:
      std::cout << usageText(name);
      return 0;
    case CommandLine::Action::Version:
      std::cout << name << " " << ROCOF_VERSION << "\n";
      return 0;
    case CommandLine::Action::Usage:
      std::cerr << name << ": " << line.problem << "\n" << usageText(name);
      return 2;
    case CommandLine::Action::Run:
      break;
  }

  // A replay at full speed without a terminal prints its last picture on
  // standard output: a closed one is kept from other files too, and said.
  const bool outputClosed = standardOutputClosed();
  keepStandardDescriptorsOpen(line.headless || (line.fastest && outputClosed));
  SignalWatcher::blockWatchedSignals();
  // Without a screen, what the run says goes to standard error from a
  // thread of its own: standard error that blocks or fails never holds the
  // run up. Every return below hands its status through `done`, which
  // waits a while for those lines.
  std::optional<StandardErrorOutput> errorLines;
  if (line.headless) errorLines.emplace();
  const auto say = [&](const std::string& text) {
    if (errorLines) {
      errorLines->postLine(name + ": " + text);
    } else {
      std::cerr << name << ": " << text << "\n";
    }
  };
  // When standard error is the system journal (a service's), each event
  // goes there as a structured entry instead of a plain line.
  std::optional<SystemJournalOutput> systemJournal;
  if (standardErrorIsJournal()) systemJournal.emplace(name);
  const auto done = [&](int status) {
    if (systemJournal && !systemJournal->finish(LongestOutputWait)) std::_Exit(status);
    if (errorLines && !errorLines->finish(LongestOutputWait)) std::_Exit(status);
    return status;
  };
  std::string failure;
  SystemClock systemClock;
  // A capture to replay is checked first: a capture that cannot be played
  // is the problem to tell, whatever the terminal. A replay's journal reads
  // the capture's clock.
  std::unique_ptr<ReplaySession> replay;
  if (line.replay) {
    replay =
        ReplaySession::open(*line.replay, line.fastest ? std::nullopt : std::optional(line.speed),
                            systemClock, failure);
    if (!replay) {
      say(failure);
      return done(1);
    }
  }
  Clock& clock = replay ? replay->clock() : systemClock;
  // The journal's folder, when asked for, is claimed next: one that cannot
  // be used ends the run before the screen is taken.
  std::optional<LinuxJournalFolder> folder;
  std::optional<Journal> journal;
  std::optional<JournalRecorder> recorder;
  if (line.logFolder) {
    folder.emplace(*line.logFolder);
    journal.emplace(*folder, clock,
                    JournalSettings{line.logEverySeconds * 1000LL, line.logBufferRows});
    if (const std::string problem = journal->open(); !problem.empty()) {
      say(problem);
      return done(1);
    }
    recorder.emplace(*journal, name + " " + ROCOF_VERSION);
  }
  // The metrics endpoint, when asked for, listens next: an address that
  // cannot be used ends the run before the screen is taken or the port
  // opened. Its thread answers from the snapshot that the recorder
  // publishes.
  MetricsSnapshot metricsSnapshot;
  std::optional<MetricsRecorder> metrics;
  std::optional<MetricsPage> metricsPage;
  std::optional<JournalLossReadings> journalLosses;
  std::unique_ptr<MetricsServer> metricsServer;
  MqttPublisherReadings mqttReadings;
  if (line.metrics) {
    metrics.emplace(metricsSnapshot, clock);
    metricsPage.emplace(metricsSnapshot, MetricsLabels{line.relayId, ROCOF_VERSION});
    if (journal) metricsPage->setJournal(&journalLosses.emplace(*journal));
    // With a broker, whether it is connected and how many events wait.
    if (line.mqtt) metricsPage->setMqtt(&mqttReadings);
    metricsServer = MetricsServer::start(*line.metrics, *metricsPage, failure);
    if (!metricsServer) {
      say(failure);
      return done(1);
    }
  }
  // With the journal, every trip writes a disturbance record to its
  // records folder. A replay's records read the capture's clock and claim
  // nothing of the computer's, so that every run writes the same ones.
  std::optional<LinuxRecordFolder> recordFolder;
  std::optional<RecordStore> records;
  KernelClockCondition kernelClock;
  FixedClockCondition captureClock;
  std::optional<RecordRecorder> recordRecorder;
  if (line.logFolder) {
    recordFolder.emplace(*line.logFolder + "/records");
    records.emplace(*recordFolder, RecordSource{line.relayId, name + " " + ROCOF_VERSION});
    std::vector<std::string> unfinished;
    if (const std::string problem = records->open(unfinished); !problem.empty()) {
      say(problem);
      return done(1);
    }
    recordRecorder.emplace(*records, clock,
                           replay ? static_cast<ClockCondition&>(captureClock) : kernelClock,
                           RecordWindowSettings{line.recordPreSeconds, line.recordPostSeconds});
    recorder->nameTripRecords(*recordRecorder);
    // A run that was stopped while a record was open lost it: the journal
    // says so, by the name its trip's row gave.
    for (const std::string& lost : unfinished) {
      journal->event(EventKind::LogGap,
                     "record " + lost + " was lost: the run that made it ended before writing it",
                     std::nullopt, std::nullopt, lost);
    }
  }
  // The MQTT broker's settings are checked before the screen is taken: a
  // password file that others may read, or a TLS file that cannot be read,
  // ends the run.
  std::optional<MqttSettings> mqttSettings;
  if (line.mqtt) {
    MqttSettings settings;
    settings.url = *line.mqtt;
    settings.relayId = line.relayId;
    settings.caFile = line.mqttCa;
    settings.certFile = line.mqttCert;
    settings.keyFile = line.mqttKey;
    settings.valuesEvery = std::chrono::seconds(line.mqttEverySeconds);
    settings.queueCapacity = line.mqttQueue;
    settings.journalFolder = line.logFolder;
    if (line.mqttPasswordFile) {
      std::string problem;
      settings.password = readPasswordFile(*line.mqttPasswordFile, problem);
      if (!settings.password) {
        say("--mqtt-password-file: " + problem);
        return done(1);
      }
    } else if (const char* password = std::getenv("ROCOF_MQTT_PASSWORD");
               password != nullptr && *password != '\0' && !line.mqtt->user.empty()) {
      settings.password = password;
    }
    for (const auto& file : {line.mqttCa, line.mqttCert, line.mqttKey}) {
      if (file && access(file->c_str(), R_OK) != 0) {
        say("cannot read " + *file + " for the MQTT broker's TLS: " + std::strerror(errno));
        return done(1);
      }
    }
    mqttSettings = std::move(settings);
  }
  // The service manager, when one started the viewer (NOTIFY_SOCKET), hears
  // how the run stands, and its watchdog, when it keeps one, is fed by the
  // program's thread. One that cannot be told is said once; the run goes on.
  const std::unique_ptr<SystemdNotifier> notifier = SystemdNotifier::fromEnvironment();
  std::optional<WatchdogHeartbeat> watchdog;
  if (notifier) {
    if (const std::string problem = notifier->check(); !problem.empty()) say(problem);
    std::string problem;
    if (const auto interval = SystemdNotifier::watchdogInterval(problem)) {
      watchdog.emplace(*notifier, *interval / 2);
    }
    if (!problem.empty()) say(problem);
  }
  // The terminal is checked before anything else is started or opened. A
  // run without a screen opens none. A replay at full speed needs none
  // either: without a terminal on standard output it draws nothing and
  // prints its last picture at the end.
  const bool screenless = line.headless || (line.fastest && !isatty(STDOUT_FILENO));
  const bool printsLastPicture = screenless && !line.headless;
  NcursesTerminal screen;
  if (!screenless) {
    if (const std::string problem = screen.start(); !problem.empty()) {
      say(problem);
      return done(1);
    }
  }
  // From here on a refusal gives the terminal back first.
  const auto refuse = [&](const std::string& problem) {
    if (!screenless) screen.finish(ConsoleGrid{});
    say(problem);
    return done(1);
  };
  int status = 0;
  LossReport losses;
  RecordLosses recordLosses;
  // What the run leaves on standard error; the cursor stands at the start of
  // the row below the picture.
  const auto reportEnd = [&] {
    if (!failure.empty()) say(failure);
    if (losses.any()) {
      // A record with holes must not look like success.
      say("journal " + *line.logFolder + ": " + describeLosses(losses));
      if (status == 0) status = 1;
    }
    if (recordLosses.any()) {
      say("records " + recordFolder->path() + ": " + describeRecordLosses(recordLosses));
      if (status == 0) status = 1;
    }
    return done(status);
  };
  {
    DemoRelay demo;
    std::string port = line.port.value_or("/dev/ttyS0");
    if (line.demo) {
      if (!demo.start(failure)) return refuse("cannot start the demo relay: " + failure);
      port = demo.devicePath();
    }
    std::unique_ptr<CaptureWriter> capture;
    if (line.capture) {
      capture = CaptureWriter::create(*line.capture, port, systemClock, failure);
      if (!capture) return refuse(failure);
    }
    std::unique_ptr<SerialDevice> portDevice;
    if (line.networkPort) {
      portDevice = std::make_unique<NetworkSerialDevice>(*line.networkPort);
    } else {
      auto local = std::make_unique<LinuxSerialDevice>(
          std::map<int, std::string>{{1, port}, {2, "/dev/ttyS1"}});
      // The record names the demo, and where it runs.
      if (line.demo) local->nameAs(1, "demo relay on " + port);
      portDevice = std::move(local);
    }
    portDevice->setReceiveTap(capture.get());
    SerialDevice& serial = replay ? replay->device() : *portDevice;

    // A replay at full speed draws at most 25 times a second.
    HeadlessTerminal nowhere;
    Terminal& drawn = screenless ? static_cast<Terminal&>(nowhere) : screen;
    ThrottledTerminal throttled(drawn, FastestDrawsPerSecond, steadyMicros);
    Terminal& terminal = line.fastest ? static_cast<Terminal&>(throttled) : drawn;

    // What the run tells beside the screen: the journal first, whose rows'
    // seq the lines of events name.
    std::optional<EventRecorder> events;
    EventOutput* eventOutput = systemJournal ? static_cast<EventOutput*>(&*systemJournal)
                               : errorLines  ? static_cast<EventOutput*>(&*errorLines)
                                             : nullptr;
    if (eventOutput) {
      events.emplace(*eventOutput, clock, name + " " + ROCOF_VERSION,
                     recorder ? &*recorder : nullptr);
    }
    std::optional<ServiceRecorder> service;
    if (notifier) service.emplace(*notifier, steadyMillis);
    // The MQTT client says what goes wrong from its own thread: without a
    // screen at once, with one after the run, when the screen is given back.
    std::mutex mqttLinesLock;
    std::vector<std::string> mqttLines;
    std::optional<MqttPublisher> mqtt;
    std::optional<MqttRecorder> mqttRecorder;
    const auto tellMqtt = [&](const std::string& text) {
      if (screenless) return say(text);
      const std::lock_guard lock(mqttLinesLock);
      if (mqttLines.size() < 100) mqttLines.push_back(text);
    };
    std::optional<MqttReadingsLease> mqttLease;
    if (mqttSettings) {
      mqtt.emplace(*mqttSettings, clock, tellMqtt);
      mqttLease.emplace(mqttReadings, *mqtt);
      if (const std::string problem = mqtt->start(); !problem.empty()) tellMqtt(problem);
      mqttRecorder.emplace(*mqtt, clock, name + " " + ROCOF_VERSION,
                           recorder ? &*recorder : nullptr);
    }
    RecorderFanOut recorders;
    // The records hear of a trip before the journal, whose row names the
    // trip's record.
    if (recordRecorder) recorders.add(*recordRecorder);
    if (recorder) recorders.add(*recorder);
    if (mqttRecorder) recorders.add(*mqttRecorder);
    if (events) recorders.add(*events);
    if (service) recorders.add(*service);
    if (metrics) recorders.add(*metrics);
    // The trend plots below the picture, on a terminal tall enough.
    std::optional<TrendRecorder> trend;
    if (!screenless && line.trendMinutes > 0) {
      trend.emplace(screen, clock, steadyMillis,
                    TrendSettings{static_cast<std::int64_t>(line.trendMinutes * 60000),
                                  line.trendAscii ? Glyphs::Ascii : Glyphs::Braille});
      recorders.add(*trend);
    }

    Program program(serial, terminal, clock, recorders,
                    watchdog ? static_cast<Heartbeat&>(*watchdog) : Heartbeat::none());
    if (watchdog) watchdog->start([&program] { program.wake(); });
    if (replay) replay->setAtEnd([&program] { program.endRun("end of replay"); });
    SignalWatcher::Actions actions{.resized = [&screen] { screen.noteResize(); },
                                   .continued = [&screen] { screen.noteContinued(); },
                                   .wake = [&program] { program.wake(); }};
    if (screenless) actions.resized = actions.continued = nullptr;
    SignalWatcher signals(program.breakRequest(), actions, screenless ? -1 : STDOUT_FILENO);
    status = program.run();
    if (watchdog) watchdog->stop();
    // Where the events are told, the end told the failure with its number.
    failure = events ? std::string() : program.openFailure();
    if (records) recordLosses = records->finish();
    if (journal) losses = journal->finish();
    if (mqtt) {
      const std::string unsent = mqtt->finish(LongestMqttFinish);
      {
        const std::lock_guard lock(mqttLinesLock);
        for (const std::string& text : mqttLines) say(text);
      }
      if (!unsent.empty()) say(unsent);
      // A connection that would not end holds the client's thread: end
      // without it.
      if (mqtt->stuck()) std::_Exit(reportEnd());
    }
    if (printsLastPicture) {
      // The picture is the run's answer: one that cannot be written (a full
      // disk, /dev/full, no standard output) fails the run.
      errno = 0;
      if (!outputClosed) std::cout << pictureText(nowhere.lastPicture()) << std::flush;
      if (outputClosed || !std::cout) {
        const int error = outputClosed ? EBADF : errno;
        failure += std::string(failure.empty() ? "" : "; ") +
                   "cannot write the last picture to standard output" +
                   (error != 0 ? std::string(": ") + std::strerror(error) : std::string());
        status = 1;
      }
    }
    if (replay && !replay->problem().empty()) {
      failure = replay->problem();
      status = 1;
    }
    if (capture) {
      if (const std::string stopped = capture->finish(); !stopped.empty()) {
        failure += (failure.empty() ? "" : "; ") + stopped;
        status = 1;
      }
    }
    // A disk that never answers holds the journal's writer: end without it.
    if (losses.stuck || recordLosses.stuck) std::_Exit(reportEnd());
  }
  return reportEnd();
}
