// What the service manager hears of a run: ready once the port is open,
// the status at most once a second and at every change of the port, and
// the end.

#include "control/service_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "control/event_stage.h"
#include "control/program.h"
#include "support/fixed_clock.h"
#include "support/memory_notifier.h"
#include "support/memory_terminal.h"
#include "support/scripted_serial_device.h"

namespace rocof {
namespace {

using ::testing::ElementsAre;
using testing::FixedClock;
using testing::MemoryNotifier;
using testing::MemoryTerminal;
using testing::ScriptedSerialDevice;

// 62 characters whose report (50 Hz) completes at the last one.
std::string window(const std::string& vectorTrip = "0000") {
  std::string text = "\r\r9C40\r0064\r" + vectorTrip + "\r0002\r0001\r0000\r";
  return std::string(62 - text.size(), 'n') + text;
}

struct ToldRun {
  ToldRun()
      : output(notifier, [this] { return nowMs; }),
        stage(clock, "rocof-viewer 9.9", {}),
        program(device, terminal, clock, stage) {
    stage.add(output);
    device.whenExhausted = [this] {
      program.breakRequest().requestEnd();
      program.wake();
    };
  }
  // A step of the script that comes `afterMs` after the one before.
  void then(std::int64_t afterMs, ScriptedSerialDevice::Step step) {
    device.then([this, afterMs, step](ReceiveQueue& queue) {
      nowMs += afterMs;
      step(queue);
    });
  }
  void thenReport(std::int64_t afterMs, const std::string& vectorTrip = "0000") {
    then(afterMs, [vectorTrip](ReceiveQueue& queue) {
      for (const char c : window(vectorTrip)) queue.receive(static_cast<std::uint8_t>(c), false);
    });
  }

  std::int64_t nowMs = 0;
  MemoryNotifier notifier;
  ServiceOutput output;
  ScriptedSerialDevice device;
  MemoryTerminal terminal;
  FixedClock clock;
  EventStage stage;
  Program program;
};

TEST(ServiceOutput, TellsReadinessTheStatusAtMostOnceASecondEveryPortChangeAndTheEnd) {
  ToldRun run;
  for (int i = 0; i < 5; ++i) run.thenReport(300);  // the fourth, at 1.2 s, is told
  run.thenReport(300, "9920");
  run.thenReport(300, "9920");  // a trip at 2.1 s, told with the report at 2.4 s
  run.thenReport(300);
  run.then(300, [&](ReceiveQueue&) { run.device.portPresence = {1, 0}; });
  run.then(300, [&](ReceiveQueue&) { run.device.portPresence = {1, 1}; });
  run.thenReport(300);
  run.thenReport(900);  // a second after the last status, but nothing changed
  EXPECT_EQ(run.program.run(), 0);
  EXPECT_THAT(run.notifier.messages(),
              ElementsAre("STATUS=port /dev/scripted1 opening",
                          "READY=1\nSTATUS=port /dev/scripted1 open, no report yet, 0 trips",
                          "STATUS=port /dev/scripted1 open, 50 Hz, 0 trips",
                          "STATUS=port /dev/scripted1 open, 50 Hz, 1 trip",
                          "STATUS=port /dev/scripted1 lost, last 50 Hz, 1 trip",
                          "STATUS=port /dev/scripted1 open, 50 Hz, 1 trip",
                          "STOPPING=1\nSTATUS=ended by a signal to end (SIGTERM or another)"));
}

TEST(ServiceOutput, IsNeverReadyWhenThePortCannotBeOpened) {
  ToldRun run;
  run.device.outcome = AttachOutcome::Missing;
  EXPECT_EQ(run.program.run(), 1);
  EXPECT_THAT(run.notifier.messages(),
              ElementsAre("STATUS=port /dev/scripted1 opening",
                          "STOPPING=1\nSTATUS=ended by error 68: the device is missing"));
}

}  // namespace
}  // namespace rocof
