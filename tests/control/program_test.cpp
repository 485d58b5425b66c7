#include "control/program.h"

#include <gtest/gtest.h>

#include "common/run_time_error.h"
#include "console/end_of_run_cursor.h"
#include "screen/screen_layout.h"
#include "support/program_fixture.h"

namespace rocof {
namespace {

using testing::expectedScreen;
using testing::ProgramTest;

const std::vector<std::string> Header = {
    TitleText, "", FirstHeadingLine, SecondHeadingLine, ThirdHeadingLine,
};

std::vector<std::string> withRows(std::vector<std::string> rows,
                                  const std::vector<std::string>& more) {
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

TEST_F(ProgramTest, WithNoSerialPortTheFailureReportFollowsTheHeader) {
  device.outcome = AttachOutcome::Missing;
  device.failure = "cannot open /dev/ttyS0: no such device";
  EXPECT_EQ(run(), 1);  // the failure report ends the run as a failure
  EXPECT_TRUE(terminal.finished);
  EXPECT_EQ(screen(), expectedScreen(withRows(Header, {"", "Error 68  at pgm-ctr: 8 "})));
  EXPECT_EQ(terminal.finalGrid.cursorRow, 7);
  EXPECT_EQ(terminal.finalGrid.cursorColumn, 25);
  // The terminal's cursor goes below the report, where the reason follows.
  EXPECT_EQ(endOfRunCursor(terminal.finalGrid, 25), (EndOfRunCursor{8, false}));
  EXPECT_EQ(program.openFailure(), "cannot open /dev/ttyS0: no such device");
  EXPECT_EQ(device.detachCount, 0);
}

TEST_F(ProgramTest, HandshakeLinesThatNeverComeUpEndTheRunWithDeviceTimeout) {
  device.lineSequence = {ModemLines{false, false}};
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(screen()[6], expectedScreen({"Error 24  at pgm-ctr: 8 "})[0]);
  EXPECT_EQ(clock.ticks, 21);
  EXPECT_FALSE(device.attached);
  EXPECT_EQ(program.openFailure(),
            "serial device /dev/scripted1: the handshake lines CTS and DSR did not come up "
            "within 1.1 seconds");
}

TEST_F(ProgramTest, TheDevicesAdviceFollowsAHandshakeTimeout) {
  device.lineSequence = {ModemLines{false, false}};
  device.advice = "add ?ign_modem";
  run();
  EXPECT_EQ(program.openFailure(),
            "serial device /dev/scripted1: the handshake lines CTS and DSR did not come up "
            "within 1.1 seconds (add ?ign_modem)");
}

TEST_F(ProgramTest, StartUpOpensChannelOneWithTheViewersDescription) {
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(device.programmed.size(), 1u);
  EXPECT_EQ(device.attachedPort, 1);
  EXPECT_EQ(device.programmed[0].speed, 9600);
  EXPECT_EQ(device.programmed[0].parity, 'N');
  EXPECT_EQ(device.programmed[0].dataBits, 8);
  EXPECT_EQ(device.programmed[0].stopBits, 2);
  // Straight after start-up: the header, rows 6 to 25 blank, the cursor at row 6.
  EXPECT_EQ(screen(), expectedScreen(Header));
  EXPECT_EQ(terminal.finalGrid.cursorRow, 6);
  EXPECT_EQ(terminal.finalGrid.cursorColumn, 1);
  // The orderly end released the port.
  EXPECT_EQ(device.detachCount, 1);
  EXPECT_FALSE(device.attached);
}

TEST_F(ProgramTest, ABreakRequestDuringTheHeaderEndsTheRunBeforeThePortIsOpened) {
  program.breakRequest().press();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(device.attachCount, 0);
  EXPECT_EQ(screen(), expectedScreen({}));
}

TEST_F(ProgramTest, EachCycleDrainsWhatWaitsAndTakesAFreshWindow) {
  device.duringProgramming = std::string(100, 'o');  // old characters: drained
  device.then([](ReceiveQueue& queue) {
    EXPECT_EQ(queue.count(), 0);  // the first cycle drained them
    for (int i = 0; i < 70; ++i) queue.receive('n', false);
  });
  device.then([](ReceiveQueue& queue) {
    // The second cycle drained the 8 characters beyond the first window.
    EXPECT_EQ(queue.count(), 0);
  });
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(device.waits, 3);  // the third wait found the script used up
}

TEST_F(ProgramTest, ThousandsOfFailingCyclesInARowLeaveNothingBehind) {
  const void* firstFrame = nullptr;
  int failures = 0;
  for (int i = 0; i < 5000; ++i) {
    device.then([&, i](ReceiveQueue& queue) {
      // The same stack depth on every pass: no abandoned cycle stays nested.
      int marker = 0;
      if (firstFrame == nullptr) firstFrame = &marker;
      EXPECT_EQ(firstFrame, static_cast<const void*>(&marker)) << "pass " << i;
      ++failures;
      // A framing error, then a window: the cycle fails on its drain.
      queue.receive('x', true);
      for (int k = 0; k < 61; ++k) queue.receive('y', false);
    });
  }
  device.then([](ReceiveQueue& queue) {
    EXPECT_EQ(queue.pendingLinkError(), 0);
    EXPECT_EQ(queue.count(), 0);
  });
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(failures, 5000);
  EXPECT_EQ(program.armedHandler(), RecoveryHandler::PollRestart);
}

TEST_F(ProgramTest, AQueueOverflowCostsOneRestart) {
  device.then([](ReceiveQueue& queue) {
    for (int i = 0; i < 400; ++i) queue.receive('x', false);
  });
  device.then([](ReceiveQueue& queue) {
    // After the failed drain the next cycle drained the same queue, the
    // 256th character too: it came before the lost ones.
    EXPECT_EQ(queue.pendingLinkError(), 0);
    EXPECT_EQ(queue.count(), 0);
  });
  EXPECT_EQ(run(), 0);
}

TEST_F(ProgramTest, ASecondBreakWhileTheFirstIsPendingEndsTheRunAtOnce) {
  device.then([this](ReceiveQueue& queue) {
    program.breakRequest().press();
    program.wake();
    for (int i = 0; i < 10; ++i) queue.receive('x', false);
  });
  device.then([this](ReceiveQueue&) {
    program.breakRequest().press();
    program.wake();
  });
  device.then([](ReceiveQueue&) { ADD_FAILURE() << "the run should have ended"; });
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(terminal.finished);
  EXPECT_EQ(device.waits, 2);
}

}  // namespace
}  // namespace rocof
