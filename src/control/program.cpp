#include "control/program.h"

#include "common/run_time_error.h"
#include "numbers/number_text.h"
#include "screen/screen_layout.h"

namespace rocof {
namespace {

// A run ended by the user (a break request, a signal) succeeded; a run ended
// by the failure report did not.
constexpr int SuccessStatus = 0;
constexpr int FailureStatus = 1;

constexpr int ViewerChannel = 1;
constexpr int RecordLength = 128;
const Text AccessMode = "R";
const Text SpeedText = "9600";

// Positions reported by the failure report: the steps of start-up, and the
// steps of the poll cycle counted from 10.
namespace Position {
constexpr int ClearAndHeader = 7;
constexpr int OpenLink = 8;
constexpr int Drain = 12;
constexpr int Fill = 14;
constexpr int Scan = 15;
}  // namespace Position

}  // namespace

Program::Program(SerialDevice& serial, Terminal& terminal, Clock& clock, Recorder& recorder,
                 Heartbeat& heartbeat)
    : serial_(serial),
      terminal_(terminal),
      recorder_(recorder),
      heartbeat_(heartbeat),
      console_(terminal, breakRequest_),
      link_(serial, clock),
      pipeline_(console_, clock, recorder) {
  link_.setIdleCheck([this] { return idleCheck(); });
}

int Program::run() {
  recorder_.started(serial_.deviceName(1));
  Ending ending;
  try {
    ending = startUp();
  } catch (const BreakTaken&) {
    ending = endedByUser();
  }
  return orderlyEnd(ending);
}

Program::Ending Program::startUp() {
  armedHandler_ = RecoveryHandler::None;
  pipeline_.startRun();  // a full restart keeps the trip log and the history
  for (;;) {
    try {
      fromRestartPoint();
      return mainCycle();
    } catch (const RunTimeError& failure) {
      // The recovery handlers take no step that can fail and resume at once,
      // so no failure ever finds one of them still at work.
      if (armedHandler_ != RecoveryHandler::FullRestart) return fatalReport(failure.code);
      // The full restart resumes at the restart point.
    }
  }
}

void Program::fromRestartPoint() {
  const Text portDescription = "COM1:" + SpeedText + ",N,8";
  programPosition_ = Position::ClearAndHeader;
  console_.clearScreen();
  writeHeader(console_);
  // A full restart finds the channel still open and keeps it.
  if (!link_.isOpen()) {
    programPosition_ = Position::OpenLink;
    try {
      link_.openLink(ViewerChannel, portDescription, AccessMode, RecordLength);
    } catch (const RunTimeError& failure) {
      openFailure_ = describeOpenFailure(failure.code);
      throw;
    }
    recorder_.portOpened(serial_.deviceName(1));
  }
}

std::string Program::describeOpenFailure(int code) const {
  std::string attachFailure = serial_.attachFailure();
  if (!attachFailure.empty()) return attachFailure;
  const std::string device = "serial device " + serial_.deviceName(1) + ": ";
  if (code == ErrorCode::DeviceTimeout) {
    const std::string advice = serial_.handshakeAdvice();
    return device + "the handshake lines CTS and DSR did not come up within 1.1 seconds" +
           (advice.empty() ? "" : " (" + advice + ")");
  }
  return device + "cannot be opened (error " + std::to_string(code) + ")";
}

Program::Ending Program::mainCycle() {
  while (pollCycle()) {
    if (betweenCycles_) betweenCycles_();
  }
  return endedByUser();
}

bool Program::pollCycle() {
  for (;;) {
    // What a wait woken early does, done at every pass as well: on a line
    // that delivers faster than the cycles take it, no wait ever begins, and
    // an end request or a resized terminal must not wait for one.
    if (idleCheck() == WaitVerdict::GiveUp) return false;
    armedHandler_ = RecoveryHandler::PollRestart;
    try {
      programPosition_ = Position::Drain;
      if (!link_.drainReceiveQueue()) return false;
      pipeline_.resetFramer();
      programPosition_ = Position::Fill;
      const std::optional<Text> window = link_.fillReceiveWindow();
      if (!window) return false;
      programPosition_ = Position::Scan;
      if (pipeline_.takeWindow(*window)) break;
    } catch (const RunTimeError& failure) {
      if (failure.code == ErrorCode::DeviceIoError || failure.code == ErrorCode::QueueOverflow) {
        recorder_.lineRestarted(failure.code);
      }
      // The poll restart resumes at once with a new pass.
    }
  }
  armedHandler_ = RecoveryHandler::FullRestart;
  return true;
}

WaitVerdict Program::idleCheck() {
  heartbeat_.beat();
  portWatch_.look(serial_, recorder_);
  if (breakRequest_.endNowRequested()) return WaitVerdict::GiveUp;
  terminal_.service(console_.grid());
  recorder_.idle();
  return WaitVerdict::KeepWaiting;
}

Program::Ending Program::endedByUser() {
  if (!endHow_.empty()) return {SuccessStatus, endHow_};
  return {SuccessStatus, breakRequest_.endAsked() ? "ended by a signal to end (SIGTERM or another)"
                                                  : "ended by the break key (Ctrl+C)"};
}

Program::Ending Program::fatalReport(int code) {
  console_.endLine();
  console_.placeText("Error");
  console_.placeText(makeNumberText(code) + " ");
  console_.placeText(" at pgm-ctr:");
  console_.placeText(makeNumberText(programPosition_) + " ");
  return {FailureStatus, "ended by error " + std::to_string(code) +
                             (openFailure_.empty() ? "" : ": " + openFailure_)};
}

int Program::orderlyEnd(const Ending& ending) {
  link_.closeLink(ViewerChannel);
  recorder_.ended(ending.how, ending.status != SuccessStatus);
  terminal_.finish(console_.grid());
  return ending.status;
}

}  // namespace rocof
