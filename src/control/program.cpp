#include "control/program.h"

#include "common/run_time_error.h"
#include "numbers/number_text.h"
#include "screen/screen_layout.h"
#include "trips/trip_log.h"

namespace rocof {
namespace {

// Thrown by the orderly end with the process exit status; only run() takes it.
struct RunEnded {
  int status;
};

// A run ended by the user (a break request, a signal) succeeded; a run ended
// by the failure report did not.
constexpr int SuccessStatus = 0;
constexpr int FailureStatus = 1;

constexpr int ViewerChannel = 1;
constexpr int RecordLength = 128;
const Text AccessMode = "R";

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

Program::Program(SerialDevice& serial, Terminal& terminal, Clock& clock, Recorder& recorder)
    : serial_(serial),
      terminal_(terminal),
      clock_(clock),
      recorder_(recorder),
      console_(terminal, breakRequest_),
      link_(serial, clock) {
  console_.setOrderlyEnd([this] { orderlyEnd(SuccessStatus); });
  link_.setIdleAction([this] { onIdle(); });
}

int Program::run() {
  recorder_.started(serial_.deviceName(1));
  try {
    startUp();
  } catch (const RunEnded& end) {
    return end.status;
  }
}

void Program::startUp() {
  armedHandler_ = RecoveryHandler::None;
  handlerActive_ = false;
  measurements_.vectorShiftTripped = 0;
  tripDetector_.rocofLatch = 0;
  tripDetector_.previousShift = 0;
  tripLog_ = TripLog{};  // created once: a full restart keeps it
  for (;;) {
    try {
      fromRestartPoint();
      mainCycle();
    } catch (const RunTimeError& failure) {
      if (armedHandler_ != RecoveryHandler::FullRestart || handlerActive_) {
        fatalReport(failure.code);
        endHow_ = "ended by error " + std::to_string(failure.code) +
                  (openFailure_.empty() ? "" : ": " + openFailure_);
        orderlyEnd(FailureStatus);
      }
      handlerActive_ = true;
      handlerActive_ = false;  // the handler resumes at once, from the restart point
    }
  }
}

void Program::fromRestartPoint() {
  speedText_ = "9600";
  portDescription_ = "COM1:" + speedText_ + ",N,8";
  programPosition_ = Position::ClearAndHeader;
  console_.clearScreen();
  writeHeader(console_);
  // A full restart finds the channel still open and keeps it.
  if (!link_.isOpen()) {
    programPosition_ = Position::OpenLink;
    try {
      link_.openLink(ViewerChannel, portDescription_, AccessMode, RecordLength);
    } catch (const RunTimeError& failure) {
      openFailure_ = describeOpenFailure(failure.code);
      throw;
    }
  }
}

std::string Program::describeOpenFailure(int code) const {
  const std::string attachFailure = serial_.attachFailure();
  if (!attachFailure.empty()) return attachFailure;
  const std::string device = "serial device " + serial_.deviceName(1) + ": ";
  if (code == ErrorCode::DeviceTimeout) {
    const std::string advice = serial_.handshakeAdvice();
    return device + "the handshake lines CTS and DSR did not come up within 1.1 seconds" +
           (advice.empty() ? "" : " (" + advice + ")");
  }
  return device + "cannot be opened (error " + std::to_string(code) + ")";
}

void Program::mainCycle() {
  for (;;) {
    pollCycle();
    if (betweenCycles_) betweenCycles_();
  }
}

void Program::pollCycle() {
  for (;;) {
    // What a wait woken early does, done at every pass as well: on a line
    // that delivers faster than the cycles take it, no wait ever begins, and
    // an end request or a resized terminal must not wait for one.
    onIdle();
    armedHandler_ = RecoveryHandler::PollRestart;
    try {
      programPosition_ = Position::Drain;
      link_.drainReceiveQueue();
      framer_.resetFramer();
      programPosition_ = Position::Fill;
      fillReceiveWindow();
      programPosition_ = Position::Scan;
      if (framer_.scanWindow(receiveWindow_, lineTable_, [this] { return processRecord(); })) break;
    } catch (const RunTimeError& failure) {
      if (handlerActive_) throw;
      if (failure.code == ErrorCode::DeviceIoError || failure.code == ErrorCode::QueueOverflow) {
        recorder_.lineRestarted(failure.code);
      }
      handlerActive_ = true;
      handlerActive_ = false;  // the handler resumes at once with a new cycle
    }
  }
  armedHandler_ = RecoveryHandler::FullRestart;
}

void Program::fillReceiveWindow() {
  // The framer's scan position is 0 from its reset just before.
  receiveWindow_ = link_.fillReceiveWindow();
}

bool Program::processRecord() {
  recorder_.beforeReport();
  rocof::processRecord(lineTable_, measurements_, *this);
  recorder_.sampled(measurements_);
  return true;
}

void Program::detectVectorTrip(Real periodCount, Real vectorTripCount) {
  const int before = tripLog_.newestSlot;
  rocof::detectVectorTrip(tripDetector_, measurements_, tripLog_, clock_, periodCount,
                          vectorTripCount);
  if (tripLog_.newestSlot != before) {
    recorder_.tripped(TripRecord{TripKind::VectorShift, tripDetector_.currentShift,
                                 measurements_.frequency, newestTripMessage(tripLog_)});
  }
}

void Program::detectRocofTrip(Real rocofTripped) {
  const int before = tripLog_.newestSlot;
  rocof::detectRocofTrip(tripDetector_, tripLog_, clock_, rocofTripped);
  if (tripLog_.newestSlot != before) {
    recorder_.tripped(TripRecord{TripKind::Rocof, rocofTripped, measurements_.frequency,
                                 newestTripMessage(tripLog_)});
  }
}

void Program::refreshScreen() {
  rocof::refreshScreen(console_, measurements_, tripLog_);
}

void Program::onIdle() {
  notePortChanges();
  if (breakRequest_.endNowRequested()) orderlyEnd(SuccessStatus);
  terminal_.service(console_.grid());
}

void Program::notePortChanges() {
  const PortPresence now = serial_.presence();
  // Losses and returns alternate; both may have happened since the last look.
  while (portSeen_.lost < now.lost || portSeen_.back < now.back) {
    if (portSeen_.lost == portSeen_.back) {
      ++portSeen_.lost;
      recorder_.portLost(serial_.deviceName(1));
    } else {
      ++portSeen_.back;
      recorder_.portBack(serial_.deviceName(1));
    }
  }
}

void Program::fatalReport(int code) {
  console_.endLine();
  console_.placeText("Error");
  console_.placeText(makeNumberText(code) + " ");
  console_.placeText(" at pgm-ctr:");
  console_.placeText(makeNumberText(programPosition_) + " ");
}

void Program::orderlyEnd(int status) {
  link_.closeLink(ViewerChannel);
  if (endHow_.empty()) {
    endHow_ = breakRequest_.endAsked() ? "ended by a signal to end (SIGTERM or another)"
                                       : "ended by the break key (Ctrl+C)";
  }
  recorder_.ended(endHow_);
  terminal_.finish(console_.grid());
  throw RunEnded{status};
}

}  // namespace rocof
