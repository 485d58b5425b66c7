#pragma once

#include <functional>
#include <string>

#include "common/clock.h"
#include "common/text.h"
#include "control/recorder.h"
#include "decode/measurement_set.h"
#include "decode/record_processing.h"
#include "link/line_framer.h"
#include "link/line_table.h"
#include "link/serial_device.h"
#include "link/serial_link.h"
#include "common/break_request.h"
#include "console/terminal.h"
#include "console/text_console.h"
#include "trips/trip_detector.h"
#include "trips/trip_log.h"

namespace rocof {

// Which recovery handler takes a failure.
enum class RecoveryHandler { None, PollRestart, FullRestart };

// The viewer's program-wide state and the routines that share it: start-up,
// the endless poll cycle, the failure path and the orderly end. The platform
// pieces are handed in, so that tests can run whole poll cycles against a
// scripted serial device, a fixed clock and an in-memory terminal. A
// recorder, when given, is told what happens (trips, reports, line trouble,
// the port, the end).
class Program final : private RecordSteps {
 public:
  Program(SerialDevice& serial, Terminal& terminal, Clock& clock,
          Recorder& recorder = Recorder::none());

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

  // Runs between two poll cycles, with the full restart armed. Nothing of the
  // viewer's own fails there; tests use it to make a failure arrive there.
  void setBetweenCycles(std::function<void()> step) { betweenCycles_ = std::move(step); }

  const TextConsole& console() const { return console_; }
  const SerialLink& link() const { return link_; }
  const MeasurementSet& measurements() const { return measurements_; }
  const LineTable& lineTable() const { return lineTable_; }
  const LineFramer& framer() const { return framer_; }
  const TripLog& tripLog() const { return tripLog_; }
  RecoveryHandler armedHandler() const { return armedHandler_; }

 private:
  [[noreturn]] void startUp();
  void fromRestartPoint();
  std::string describeOpenFailure(int code) const;
  [[noreturn]] void mainCycle();
  void pollCycle();
  void fillReceiveWindow();
  // Processes the report the framer has stored; returns true, the report done.
  bool processRecord();
  void detectVectorTrip(Real periodCount, Real vectorTripCount) override;
  void detectRocofTrip(Real rocofTripped) override;
  void refreshScreen() override;
  void onIdle();
  void notePortChanges();
  void fatalReport(int code);
  [[noreturn]] void orderlyEnd(int status);

  SerialDevice& serial_;
  Terminal& terminal_;
  Clock& clock_;
  Recorder& recorder_;

  BreakRequest breakRequest_;
  TextConsole console_;
  SerialLink link_;

  RecoveryHandler armedHandler_ = RecoveryHandler::None;
  bool handlerActive_ = false;
  int programPosition_ = 0;

  Text speedText_;
  Text portDescription_;

  MeasurementSet measurements_;
  TripDetector tripDetector_;
  TripLog tripLog_;
  LineTable lineTable_;
  LineFramer framer_;
  Text receiveWindow_;
  std::string openFailure_;
  std::function<void()> betweenCycles_;
  PortPresence portSeen_;
  Text endHow_;
};

}  // namespace rocof
