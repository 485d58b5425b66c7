#pragma once

#include <gtest/gtest.h>

#include "control/program.h"
#include "support/fixed_clock.h"
#include "support/memory_terminal.h"
#include "support/scripted_serial_device.h"

namespace rocof::testing {

// A whole program over a scripted serial device, an in-memory terminal and
// a fixed clock. When the device's script is used up the run is ended as if
// the user had asked for it.
class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() {
    device.whenExhausted = [this] {
      program.breakRequest().requestEnd();
      program.wake();
    };
  }

  int run() { return program.run(); }
  std::vector<std::string> screen() const { return screenRows(terminal.finalGrid); }

  ScriptedSerialDevice device;
  MemoryTerminal terminal;
  FixedClock clock;
  Program program{device, terminal, clock};
};

}  // namespace rocof::testing
