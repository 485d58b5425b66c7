#pragma once

#include <string>

#include "control/program.h"
#include "control/recorder.h"
#include "support/fixed_clock.h"
#include "support/memory_terminal.h"
#include "support/scripted_serial_device.h"

namespace rocof::testing {

// 62 characters whose report completes at the last one: 50 Hz, the
// vector-shift trip count and the R.O.C.O.F. tripped steps given.
inline std::string reportWindow(const std::string& vectorTrip = "0000",
                                const std::string& rocofTripped = "0000") {
  std::string text = "\r\r9C40\r0064\r" + vectorTrip + "\r0002\r0001\r" + rocofTripped + "\r";
  return std::string(62 - text.size(), 'n') + text;
}

// Reports that trip both ways: a vector-shift trip at the third, a
// R.O.C.O.F. trip at the fourth.
inline void scriptTrips(ScriptedSerialDevice& device) {
  device.thenDeliver(reportWindow());
  device.thenDeliver(reportWindow("9920"));
  device.thenDeliver(reportWindow("9920"));
  device.thenDeliver(reportWindow("0000", "0007"));
}

// A program with a recorder of the test's choice. The run ends when the
// device's script is used up.
struct RecordedRun {
  explicit RecordedRun(Recorder& recorder) : program(device, terminal, clock, recorder) {
    device.whenExhausted = [this] {
      program.breakRequest().requestEnd();
      program.wake();
    };
  }
  ScriptedSerialDevice device;
  MemoryTerminal terminal;
  FixedClock clock;
  Program program;
};

}  // namespace rocof::testing
