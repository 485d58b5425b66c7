#pragma once

#include <functional>
#include <string>

#include "common/break_request.h"
#include "common/clock.h"
#include "common/text.h"
#include "console/terminal.h"
#include "console/text_console.h"
#include "control/port_watch.h"
#include "control/recorder.h"
#include "control/report_pipeline.h"
#include "link/serial_device.h"
#include "link/serial_link.h"
#include "service/heartbeat.h"

namespace rocof {

// Which recovery handler takes a failure.
enum class RecoveryHandler { None, PollRestart, FullRestart };

// The run's control: start-up, the endless poll cycle, the failure path with
// its two recovery handlers, and the orderly end. Each poll cycle hands one
// receive window to the report pipeline, which does the rest. The platform
// pieces are handed in, so that tests can run whole poll cycles against a
// scripted serial device, a fixed clock and an in-memory terminal. A
// recorder, when given, is told what happens (trips, reports, line trouble,
// the port, the end), and a heartbeat, when given, beats at every pass of
// the poll cycle and whenever a wait for characters is woken.
//
// The run ends in one place, run(): a break request taken by the console
// (BreakTaken), an end asked for while a cycle waits for characters, and the
// failure report all come back to it, and it alone performs the orderly end.
class Program final {
 public:
  Program(SerialDevice& serial, Terminal& terminal, Clock& clock,
          Recorder& recorder = Recorder::none(), Heartbeat& heartbeat = Heartbeat::none());

  // Runs until the orderly end; returns the process exit status: 0 when the
  // user ended the run, 1 when the failure report ended it.
  int run();

  // For the break key: the flag it sets, and a wake-up for a waiting cycle.
  BreakRequest& breakRequest() { return breakRequest_; }
  void wake() { link_.queue().wake(); }
  // Ends the run at once, as a request to end does; `how` says how in the
  // record. From the program's own thread (a device's wait).
  void endRun(Text how) {
    endHow_ = std::move(how);
    breakRequest_.requestEnd();
    wake();
  }

  // The device's own words when the serial port could not be opened; empty
  // otherwise.
  const std::string& openFailure() const { return openFailure_; }

  // For tests: the pipeline's values, the handler armed, and a step run
  // between two poll cycles with the full restart armed (nothing of the
  // viewer's own fails there; tests make a failure arrive there).
  const ReportPipeline& pipeline() const { return pipeline_; }
  RecoveryHandler armedHandler() const { return armedHandler_; }
  void setBetweenCycles(std::function<void()> step) { betweenCycles_ = std::move(step); }

 private:
  // How the run came to its end: the process exit status and, for the
  // record, a few words.
  struct Ending {
    int status = 0;
    Text how;
  };

  // Start-up and the main cycle, with the full restart; returns when the run
  // is to end, except for a break request, which comes as BreakTaken.
  Ending startUp();
  void fromRestartPoint();
  [[nodiscard]] std::string describeOpenFailure(int code) const;
  // Returns only when an end was asked for while a cycle waited.
  Ending mainCycle();
  // One pass of the poll cycle, again after each failure; false when an end
  // was asked for while it waited.
  [[nodiscard]] bool pollCycle();
  // Between characters and at each pass: beats the heartbeat, notes the
  // port's changes, lets the terminal catch up, and gives a wait up when the
  // end was asked for.
  WaitVerdict idleCheck();
  Ending endedByUser();
  Ending fatalReport(int code);
  [[nodiscard]] int orderlyEnd(const Ending& ending);

  SerialDevice& serial_;
  Terminal& terminal_;
  Recorder& recorder_;
  Heartbeat& heartbeat_;

  BreakRequest breakRequest_;
  TextConsole console_;
  SerialLink link_;
  ReportPipeline pipeline_;
  PortWatch portWatch_;

  RecoveryHandler armedHandler_ = RecoveryHandler::None;
  int programPosition_ = 0;
  std::string openFailure_;
  std::function<void()> betweenCycles_;
  Text endHow_;  // as endRun said
};

}  // namespace rocof
