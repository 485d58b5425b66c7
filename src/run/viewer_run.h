#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "console/headless_terminal.h"
#include "console/throttled_terminal.h"
#include "control/command_line.h"
#include "control/event_stage.h"
#include "control/journal_output.h"
#include "control/metrics_output.h"
#include "control/metrics_sources.h"
#include "control/mqtt_output.h"
#include "control/notice_output.h"
#include "control/program.h"
#include "control/record_output.h"
#include "control/service_output.h"
#include "control/trend_output.h"
#include "demo/demo_relay.h"
#include "platform/capture_writer.h"
#include "platform/journal_folder.h"
#include "platform/kernel_clock_condition.h"
#include "platform/metrics_server.h"
#include "platform/mqtt_publisher.h"
#include "platform/ncurses_terminal.h"
#include "platform/record_folder.h"
#include "platform/standard_error_output.h"
#include "platform/system_clock.h"
#include "platform/system_journal_output.h"
#include "platform/systemd_notifier.h"
#include "replay/replay_session.h"
#include "run/held_lines.h"
#include "service/watchdog_heartbeat.h"

namespace rocof {

// The parts of a run that a test may put in place of the real ones.
struct RunParts {
  // Makes the publisher of a run with --mqtt; by default libmosquitto's.
  std::function<std::unique_ptr<Publisher>(MqttSettings, Clock&, Publisher::Say)> makePublisher;
  // Told on the run's thread once the program is made, before it runs.
  std::function<void(Program&)> running;
};

// How a run ended.
struct RunResult {
  int status = 0;  // the process exit status
  // A part's thread did not finish within its deadline and is blocked in
  // the system: the process must end without waiting for it (std::_Exit),
  // nor destroying the run.
  bool partsLeftRunning = false;
  // The characters the capture was handed, when one was written.
  std::optional<std::uint64_t> capturedCharacters;
};

// One run of the viewer, from a parsed command line to its exit status.
//
// 1. Check: every setting that can be refused is checked before the screen
//    is taken, in this order: the capture to replay, the journal's folder
//    (claimed, and a record an earlier run lost noted in it), the records'
//    folder, the broker's settings (password and TLS files), the metrics
//    address (listened on), the service manager, and the terminal. A
//    refusal is one line on standard error and status 1.
// 2. Assemble: the demo relay, the capture, the port's device, the event
//    stage with every output registered, the program, the watchdog and the
//    signal watcher.
// 3. Run the program to its orderly end (the port closed, the outputs told,
//    the screen given back).
// 4. End the parts, each within FinishDeadline, in this order: the
//    watchdog, the records, the journal, the publisher (its held lines then
//    said), the capture. A part whose thread does not finish in time is
//    left behind and said; nothing after it is skipped.
// 5. The last picture of a screenless replay, the replay's own problem,
//    what the run lost, and the exit status, made in one place: 0 when the
//    user ended the run, 1 when the failure report did, when anything the
//    run was to keep was lost, or when an output could not be finished.
// 6. Standard error's and the system journal's last lines, within the same
//    deadline.
class ViewerRun {
 public:
  // The longest that the end of a run waits for a part's thread.
  static constexpr std::chrono::seconds FinishDeadline{10};
  // How long the broker is given to take the last events (its thread ends
  // within 2 s more).
  static constexpr std::chrono::seconds PublisherSendTime{3};
  // A replay at full speed draws the screen at most this often.
  static constexpr int FastestDrawsPerSecond = 25;
  // The publisher's lines kept while the screen is shown.
  static constexpr std::size_t MostHeldLines = 100;

  // `name` and `version` name the program: "rocof-viewer", "0.1.0".
  ViewerRun(const CommandLine& line, std::string name, std::string version, RunParts parts = {});
  ~ViewerRun();
  ViewerRun(const ViewerRun&) = delete;
  ViewerRun& operator=(const ViewerRun&) = delete;

  // Performs the run, once.
  [[nodiscard]] RunResult run();

 private:
  [[nodiscard]] Problem check();
  [[nodiscard]] Problem openReplay();
  [[nodiscard]] Problem openJournal();
  [[nodiscard]] Problem openRecords();
  [[nodiscard]] Problem makePublisher();
  [[nodiscard]] Problem startMetrics();
  void startServiceManager();
  [[nodiscard]] Problem takeScreen();
  [[nodiscard]] Problem assemble();
  void registerOutputs();
  [[nodiscard]] int runProgram();
  void endParts();
  void takeTheAnswer();
  RunResult finish(int status);

  void say(const std::string& text);
  // The publisher's own lines: at once without a screen, after the run
  // with one.
  void tellFromPublisher(const std::string& text);
  [[nodiscard]] std::string version() const { return name_ + " " + version_; }
  [[nodiscard]] JournalSettings journalSettings() const;

  const CommandLine& line_;
  std::string name_;
  std::string version_;
  RunParts parts_;
  bool outputClosed_ = false;
  bool screenless_ = false;
  bool printsLastPicture_ = false;

  // What the run says, and how it ends so far.
  std::optional<StandardErrorOutput> errorLines_;
  std::optional<SystemJournalOutput> systemJournal_;
  std::string failure_;         // the port's own words when it could not be opened
  std::string pictureProblem_;  // the last picture could not be written
  std::string replayProblem_;
  std::string captureProblem_;
  std::vector<std::string> lossLines_;  // what the journal and the records lost
  bool partsLeftRunning_ = false;

  SystemClock systemClock_;
  std::unique_ptr<ReplaySession> replay_;
  Clock* clock_ = &systemClock_;
  std::optional<LinuxJournalFolder> journalFolder_;
  std::optional<Journal> journal_;
  std::optional<LinuxRecordFolder> recordFolder_;
  std::optional<RecordStore> records_;
  KernelClockCondition kernelClock_;
  FixedClockCondition captureClock_;
  HeldLines publisherLines_{MostHeldLines};
  std::unique_ptr<Publisher> publisher_;
  MetricsSnapshot metricsSnapshot_;
  std::optional<MetricsPage> metricsPage_;
  std::optional<JournalMetrics> journalMetrics_;
  std::optional<PublisherMetrics> publisherMetrics_;
  std::unique_ptr<MetricsServer> metricsServer_;
  std::unique_ptr<SystemdNotifier> notifier_;
  std::optional<WatchdogHeartbeat> watchdog_;
  NcursesTerminal screen_;
  bool screenTaken_ = false;

  DemoRelay demo_;
  std::unique_ptr<CaptureWriter> capture_;
  std::unique_ptr<SerialDevice> portDevice_;
  HeadlessTerminal nowhere_;
  std::optional<ThrottledTerminal> throttled_;
  Terminal* terminal_ = nullptr;

  // The event stage and its outputs, in the order they are told.
  std::optional<EventStage> stage_;
  std::optional<RecordOutput> recordOutput_;
  std::optional<JournalOutput> journalOutput_;
  std::optional<MqttOutput> mqttOutput_;
  std::optional<NoticeOutput> noticeOutput_;
  std::optional<ServiceOutput> serviceOutput_;
  std::optional<MetricsOutput> metricsOutput_;
  std::optional<TrendOutput> trendOutput_;
  std::optional<Program> program_;
};

}  // namespace rocof
