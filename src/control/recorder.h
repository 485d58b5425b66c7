#pragma once

#include "common/measurement_set.h"
#include "common/real.h"
#include "common/text.h"
#include "trips/trip_detector.h"

namespace rocof {

// A trip as the trip log took it.
struct TripRecord {
  TripKind kind = TripKind::VectorShift;
  Real value = 0;      // the tripped value as the viewer holds it
  Real frequency = 0;  // the frequency of the same report
  Text message;        // the message as the trip log holds it
};

// What the program tells of its run, for a record kept beside the screen.
// A recorder only listens: nothing it does changes what the program does or
// shows in the picture (rows 1 to 25), or when. Every call comes from the
// program's own thread. The default recorder does nothing.
class Recorder {
 public:
  virtual ~Recorder() = default;

  // The run begins; `port` names the device that stands for the port.
  virtual void started(const Text& /*port*/) {}
  // The port is open and watched: its characters are received from now on.
  virtual void portOpened(const Text& /*port*/) {}
  // A trip message went into the trip log (before the screen shows it).
  virtual void tripped(const TripRecord& /*trip*/) {}
  // The next report is about to be processed: what was told so far must be
  // kept by now.
  virtual void beforeReport() {}
  // A report was processed and is shown: the six values of row 7.
  virtual void sampled(const MeasurementSet& /*values*/) {}
  // A poll cycle restarted for a line error (DeviceIoError) or a lost
  // character (QueueOverflow).
  virtual void lineRestarted(int /*code*/) {}
  // A report was thrown away: its processing failed with `code` (a
  // division by zero, an overflow, an invalid operation) before it was shown.
  virtual void reportRejected(int /*code*/) {}
  // The device that stands for the port went away, or came back.
  virtual void portLost(const Text& /*port*/) {}
  virtual void portBack(const Text& /*port*/) {}
  // The program is between two steps of its own (a pass of the poll cycle,
  // a wait woken early), with the terminal's size caught up.
  virtual void idle() {}
  // The run ends; `how` says how in a few words, and `failed` whether the
  // failure report ended it.
  virtual void ended(const Text& /*how*/, bool /*failed*/) {}

  // The recorder that does nothing.
  static Recorder& none();
};

}  // namespace rocof
