#include "link/serial_link.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "common/run_time_error.h"
#include "support/fixed_clock.h"
#include "support/run_time_error_matchers.h"
#include "support/scripted_serial_device.h"

namespace rocof {
namespace {

using testing::FixedClock;
using testing::raisedCode;
using testing::ScriptedSerialDevice;

const Text Description = "COM1:9600,N,8";

class SerialLinkTest : public ::testing::Test {
 protected:
  void open() { link.openLink(1, Description, "R", 128); }
  void deliver(int count, char first = 'a') {
    for (int i = 0; i < count; ++i) {
      link.queue().receive(static_cast<std::uint8_t>(first + i % 26), false);
    }
  }

  ScriptedSerialDevice device;
  FixedClock clock;
  SerialLink link{device, clock};
};

TEST_F(SerialLinkTest, OpenProgramsTheViewersLineSettings) {
  open();
  EXPECT_TRUE(link.isOpen());
  EXPECT_EQ(device.attachedPort, 1);
  ASSERT_EQ(device.programmed.size(), 1u);
  EXPECT_EQ(device.programmed[0].speed, 9600);
  EXPECT_EQ(device.programmed[0].parity, 'N');
  EXPECT_EQ(device.programmed[0].dataBits, 8);
  EXPECT_EQ(device.programmed[0].stopBits, 2);
  EXPECT_EQ(clock.ticks, 0);
}

TEST_F(SerialLinkTest, OpenFailuresRaiseTheirCodesAndLeaveTheChannelClosed) {
  struct Case {
    const char* description;
    const char* mode;
    AttachOutcome outcome;
    int code;
    int detaches;
  } cases[] = {
      {"COM1:9600,N,8", "", AttachOutcome::Attached, ErrorCode::BadFileMode, 0},
      {"COM1:9600,N,8", "X", AttachOutcome::Attached, ErrorCode::BadFileMode, 0},
      {"COM1:9600,N,8", "R", AttachOutcome::Missing, ErrorCode::DeviceUnavailable, 0},
      {"COM1:9600,N,8", "R", AttachOutcome::Busy, ErrorCode::ChannelAlreadyOpen, 0},
      {"COM1:9600,Q,8", "R", AttachOutcome::Attached, ErrorCode::BadDescription, 1},
      {"COM1:9600,", "R", AttachOutcome::Attached, ErrorCode::BadDescription, 1},
      {"PRN:", "R", AttachOutcome::Attached, ErrorCode::BadDescription, 0},
      // A missing port is found before its description is read.
      {"COM1:9600,Q,8", "R", AttachOutcome::Missing, ErrorCode::DeviceUnavailable, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.description) + " mode " + c.mode);
    ScriptedSerialDevice scripted;
    scripted.outcome = c.outcome;
    SerialLink fresh(scripted, clock);
    EXPECT_EQ(raisedCode([&] { fresh.openLink(1, c.description, c.mode, 128); }), c.code);
    EXPECT_FALSE(fresh.isOpen());
    EXPECT_EQ(scripted.detachCount, c.detaches);
    EXPECT_TRUE(scripted.programmed.empty());
  }
}

TEST_F(SerialLinkTest, HandshakeLinesThatComeUpHalfASecondLateAreAccepted) {
  // Nine ticks of 1/18.2 s are about half a second.
  device.lineSequence.assign(9, ModemLines{false, true, false});
  device.lineSequence.push_back(ModemLines{true, true, false});
  open();
  EXPECT_TRUE(link.isOpen());
  EXPECT_EQ(clock.ticks, 9);
  EXPECT_EQ(device.modemTests, 10);
}

TEST_F(SerialLinkTest, HandshakeLinesThatNeverComeUpRaiseDeviceTimeoutAfterTwentyOneTests) {
  device.lineSequence = {ModemLines{true, false, true}};
  EXPECT_EQ(raisedCode([&] { open(); }), ErrorCode::DeviceTimeout);
  EXPECT_EQ(device.modemTests, 21);
  EXPECT_EQ(clock.ticks, 21);  // about 1.15 s at 18.2 ticks a second
  EXPECT_FALSE(link.isOpen());
  EXPECT_EQ(device.detachCount, 1);  // DTR and RTS dropped, port released
}

TEST_F(SerialLinkTest, CharactersThatArriveDuringTheHandshakeWaitAreQueued) {
  device.lineSequence = {ModemLines{}, ModemLines{}, ModemLines{true, true}};
  device.duringProgramming = "\r9C40\r";
  open();
  EXPECT_EQ(link.charactersWaiting(1), 6);
}

TEST_F(SerialLinkTest, OpeningAnOpenChannelRaisesAndKeepsItsQueue) {
  open();
  deliver(10);
  EXPECT_EQ(raisedCode([&] { open(); }), ErrorCode::ChannelAlreadyOpen);
  EXPECT_TRUE(link.isOpen());
  EXPECT_EQ(link.charactersWaiting(1), 10);
  EXPECT_EQ(device.attachCount, 1);
}

TEST_F(SerialLinkTest, AClosedChannelCannotBeRead) {
  EXPECT_EQ(raisedCode([&] { link.charactersWaiting(1); }), ErrorCode::BadFileNumber);
  EXPECT_EQ(raisedCode([&] { link.readCharacters(1, 1); }), ErrorCode::BadFileNumber);
  open();
  EXPECT_EQ(raisedCode([&] { link.charactersWaiting(2); }), ErrorCode::BadFileNumber);
  link.closeLink(1);
  EXPECT_EQ(device.detachCount, 1);
  EXPECT_EQ(raisedCode([&] { link.charactersWaiting(1); }), ErrorCode::BadFileNumber);
}

TEST_F(SerialLinkTest, ReadingNoCharactersGivesTheEmptyTextEvenWithAnErrorPending) {
  open();
  link.queue().receive('x', true);
  EXPECT_EQ(link.readCharacters(1, 0), "");
  EXPECT_EQ(link.queue().pendingLinkError(), ErrorCode::DeviceIoError);
  EXPECT_EQ(raisedCode([&] { link.readCharacters(1, -1); }), ErrorCode::InvalidOperation);
}

TEST_F(SerialLinkTest, APendingErrorIsRaisedBeforeAnyCharacterIsTaken) {
  open();
  deliver(5);
  link.queue().receive('x', true);
  EXPECT_EQ(raisedCode([&] { link.readCharacters(1, 3); }), ErrorCode::DeviceIoError);
  EXPECT_EQ(link.charactersWaiting(1), 6);
  EXPECT_EQ(link.queue().pendingLinkError(), 0);
  EXPECT_EQ(link.readCharacters(1, 6), "abcdex");
}

TEST_F(SerialLinkTest, AnErrorDuringAReadLosesWhatTheReadHadTaken) {
  open();
  deliver(2);
  // The third character arrives with a framing error while the read waits.
  device.then([](ReceiveQueue& queue) { queue.receive('!', true); });
  EXPECT_EQ(raisedCode([&] { link.readCharacters(1, 4); }), ErrorCode::DeviceIoError);
  EXPECT_EQ(link.charactersWaiting(1), 1);
  EXPECT_EQ(link.readCharacters(1, 1), "!");
}

TEST_F(SerialLinkTest, DrainTakesTwoHundredFiftyFiveOfAFullQueueAndLeavesOne) {
  open();
  deliver(256);
  link.drainReceiveQueue();
  EXPECT_EQ(link.charactersWaiting(1), 1);
  link.drainReceiveQueue();
  EXPECT_EQ(link.charactersWaiting(1), 0);
  link.drainReceiveQueue();  // nothing waiting: nothing happens
  EXPECT_EQ(device.waits, 0);
}

TEST_F(SerialLinkTest, DrainFailsOnAPendingErrorAndTheNextDrainTakesTheSameCharacters) {
  open();
  deliver(300);  // 44 dropped: overflow pending
  EXPECT_EQ(raisedCode([&] { link.drainReceiveQueue(); }), ErrorCode::QueueOverflow);
  EXPECT_EQ(link.charactersWaiting(1), 255);
  link.drainReceiveQueue();
  // The character that the limit of 255 would leave came before the lost ones.
  EXPECT_EQ(link.charactersWaiting(1), 0);
}

TEST_F(SerialLinkTest, AfterAnOverflowNoWindowJoinsCharactersFromBothSidesOfTheLoss) {
  open();
  deliver(256);
  link.queue().receive('L', false);  // lost: the queue is full
  EXPECT_EQ(raisedCode([&] { link.drainReceiveQueue(); }), ErrorCode::QueueOverflow);
  link.drainReceiveQueue();
  device.thenDeliver(std::string(62, 'N'));  // what came after the loss
  EXPECT_EQ(link.fillReceiveWindow(), std::string(62, 'N'));
}

TEST_F(SerialLinkTest, TheWindowWaitsForTheSixtySecondCharacterAndTakesExactlySixtyTwo) {
  open();
  deliver(61);
  device.thenDeliver("Z");
  device.thenDeliver("never taken");
  const Text window = link.fillReceiveWindow().value();
  EXPECT_EQ(window.size(), 62u);
  EXPECT_EQ(window.back(), 'Z');
  EXPECT_EQ(device.waits, 1);
  EXPECT_EQ(link.charactersWaiting(1), 0);
}

TEST_F(SerialLinkTest, TheWindowTakesTheOldestSixtyTwoOfAHundred) {
  open();
  deliver(100);
  const Text window = link.fillReceiveWindow().value();
  EXPECT_EQ(window.substr(0, 3), "abc");
  EXPECT_EQ(link.charactersWaiting(1), 38);
  EXPECT_EQ(device.waits, 0);
}

// Where the drain and the window's read looked, in the line's stream: what a
// capture records so that a replay can take the same windows.
TEST_F(SerialLinkTest, TheDrainAndTheWindowTellWhereTheyLookedInTheStream) {
  open();
  deliver(10);
  link.drainReceiveQueue();  // throws the 10 away
  device.thenDeliver(std::string(40, 'x'));
  device.thenDeliver(std::string(30, 'y'));  // the window looks once it has 62
  link.fillReceiveWindow();
  deliver(256);  // 248 waiting, then 8 stored and the rest...
  deliver(20);   // ... dropped: the stream still counts them
  EXPECT_EQ(raisedCode([&] { link.drainReceiveQueue(); }), ErrorCode::QueueOverflow);
  link.drainReceiveQueue();  // nothing came in between: the same place
  const std::vector<std::tuple<CyclePoint, int, std::uint64_t>> expected = {
      {CyclePoint::Drain, 10, 10},
      {CyclePoint::Window, 70, 80},
      {CyclePoint::Drain, 256, 356},
      {CyclePoint::Drain, 256, 356},
  };
  ASSERT_EQ(device.looks.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& [point, waiting, received] = expected[i];
    EXPECT_EQ(device.looks[i].first, point) << i;
    EXPECT_EQ(device.looks[i].second.waiting, waiting) << i;
    EXPECT_EQ(device.looks[i].second.received, received) << i;
  }
}

TEST_F(SerialLinkTest, AWaitWokenEarlyRunsTheIdleCheck) {
  open();
  int idles = 0;
  link.setIdleCheck([&] {
    ++idles;
    return WaitVerdict::KeepWaiting;
  });
  device.then([](ReceiveQueue&) {});  // woken with nothing new
  device.thenDeliver(std::string(62, 'q'));
  EXPECT_EQ(link.fillReceiveWindow(), std::string(62, 'q'));
  EXPECT_EQ(idles, 1);
}

TEST_F(SerialLinkTest, AnIdleCheckThatGivesUpEndsTheWaitAndLeavesTheCharacters) {
  open();
  link.setIdleCheck([] { return WaitVerdict::GiveUp; });
  device.thenDeliver(std::string(40, 'q'));  // woken before the window is full
  device.then([](ReceiveQueue&) {});
  EXPECT_EQ(link.fillReceiveWindow(), std::nullopt);
  EXPECT_EQ(device.waits, 1);
  EXPECT_EQ(link.charactersWaiting(1), 40);
  // A read that must wait for a character gives up as well.
  EXPECT_TRUE(link.drainReceiveQueue());
  EXPECT_EQ(link.readCharacters(1, 1), std::nullopt);
  EXPECT_EQ(device.waits, 2);
}

}  // namespace
}  // namespace rocof
