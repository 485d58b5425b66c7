// A noisy line seen by whole poll cycles: noise between reports, garbage
// that frames into nonsense, a burst that overflows the queue, a character
// with a line error, and long runs of failing reports. Whatever comes, the
// run goes on, the next clean report is shown exactly, and the trip log
// keeps every trip of the clean reports.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/bit_patterns.h"
#include "support/program_fixture.h"

namespace rocof {
namespace {

using testing::bits;
using ::testing::ElementsAreArray;
using testing::ProgramTest;

constexpr std::uint32_t Fifty = 0x42480000;          // 2000000 / 0x9C40
constexpr std::uint32_t AboutSixty = 0x4270009D;     // 2000000 / 0x8235 = 60.0005989074707
constexpr std::uint32_t SevenPointTwo = 0x40E66666;  // 360 * ((40000 - 39200) / 40000)

const Text VectorTrip = "Vector Trip of  7.20 Degrees at 14:03:27 on 06-21-1994          ";
const Text RocofTrip = "R.O.C.O.F. Trip of 0.35 Hz/second at 14:03:27 on 06-21-1994";

// 62 characters whose report completes at the last one. Field 3 = 9920
// (39200) gives a shift of 7.2 degrees at period 9C40; field 6 = 0007 a
// tripped R.O.C.O.F. of 0.35 Hz/second.
std::string window(const std::string& period, const std::string& vectorTrip = "0000",
                   const std::string& rocofTripped = "0000",
                   const std::string& rocofLimit = "0002") {
  std::string text = "\r\r" + period + "\r0064\r" + vectorTrip + "\r" + rocofLimit + "\r0001\r" +
                     rocofTripped + "\r";
  return std::string(62 - text.size(), 'n') + text;
}

// Random characters; `carriageReturns` false leaves out the carriage return,
// so that the noise never synchronises the framer.
std::string noise(std::mt19937& random, std::size_t length, bool carriageReturns) {
  static const std::string framingAlphabet = std::string("\r\r\r\r0123456789ABCDEF\n\xff x") + '\0';
  std::string text;
  while (text.size() < length) {
    if (carriageReturns) {
      text.push_back(framingAlphabet[random() % framingAlphabet.size()]);
    } else if (const char c = static_cast<char>(random() % 256); c != '\r') {
      text.push_back(c);
    }
  }
  return text;
}

bool wellFormedMessage(const Text& text) {
  return text.starts_with("Vector Trip of ") || text.starts_with("R.O.C.O.F. Trip of ");
}

class LineFaultTest : public ProgramTest {
 protected:
  void thenCheck(std::function<void()> check) {
    device.then([check = std::move(check)](ReceiveQueue&) { check(); });
  }
  const MeasurementSet& values() const { return program.pipeline().state().measurements; }
  std::vector<Text> messages() const {
    return listTripMessages(program.pipeline().state().tripLog);
  }
};

TEST_F(LineFaultTest, NoiseBetweenReportsCostsNoReportAndNoTrip) {
  std::mt19937 random(20240301);
  std::vector<Text> expected;
  for (int i = 0; i < 300; ++i) {
    // A noise window (62 to 256 characters: the rest is drained), then a
    // report. Reports 10 and 11 of every 25 carry a vector-shift count (a
    // trip at the second), reports 18 to 20 a tripped R.O.C.O.F. (a trip at
    // the first).
    device.thenDeliver(noise(random, 62 + random() % 195, false));
    const int phase = i % 25;
    const bool vector = phase == 10 || phase == 11;
    const bool rocof = phase >= 18 && phase <= 20;
    const bool fifty = vector || i % 2 == 0;
    if (phase == 11) expected.push_back(VectorTrip);
    if (phase == 18) expected.push_back(RocofTrip);
    device.thenDeliver(
        window(fifty ? "9C40" : "8235", vector ? "9920" : "0000", rocof ? "0007" : "0000"));
    thenCheck([this, i, fifty, expected] {
      ASSERT_EQ(bits(values().frequency), fifty ? Fifty : AboutSixty) << "report " << i;
      const std::size_t kept = std::min<std::size_t>(expected.size(), TripLogCapacity);
      ASSERT_THAT(messages(),
                  ElementsAreArray(expected.end() - static_cast<long>(kept), expected.end()))
          << "report " << i;
    });
  }
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(expected.size(), 24u);
}

TEST_F(LineFaultTest, GarbageThatFramesIntoNonsenseNeverStopsTheViewer) {
  std::mt19937 random(7);
  for (int i = 0; i < 2000; ++i) {
    device.thenDeliver(noise(random, 1 + random() % 200, true));
    if (i % 100 == 99) {
      thenCheck([this] {
        const TripLog& log = program.pipeline().state().tripLog;
        ASSERT_GE(log.newestSlot, 0);
        ASSERT_LE(log.newestSlot, TripLogCapacity);
        for (const Text& message : messages()) ASSERT_TRUE(wellFormedMessage(message)) << message;
      });
    }
  }
  // Clean reports after it all: a zero report ends whatever the garbage
  // started, then two in a row with a vector-shift count make one trip.
  device.thenDeliver(window("9C40"));
  device.thenDeliver(window("9C40", "9920"));
  device.thenDeliver(window("9C40", "9920"));
  thenCheck([this] {
    EXPECT_EQ(bits(values().frequency), Fifty);
    EXPECT_EQ(bits(values().vectorShiftTripped), SevenPointTwo);
    EXPECT_EQ(messages().back(), VectorTrip);
  });
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(program.armedHandler(), RecoveryHandler::PollRestart);
}

TEST_F(LineFaultTest, ABurstThatOverflowsTheQueueCostsOneRestartAndNoTrip) {
  std::mt19937 random(69);
  device.thenDeliver(window("9C40"));
  device.thenDeliver(window("9C40", "9920"));  // arms the vector-shift detection
  device.thenDeliver(noise(random, 400, false) + window("9C40", "9920"));
  device.then([this](ReceiveQueue& queue) {
    // The window's read failed with 69 before it took anything; the next
    // cycle drained the 256 stored characters.
    EXPECT_EQ(queue.count(), 0);
    EXPECT_EQ(queue.pendingLinkError(), 0);
    EXPECT_EQ(program.pipeline().state().tripLog.newestSlot, 0);
  });
  device.thenDeliver(window("9C40", "9920"));
  thenCheck([this] { EXPECT_THAT(messages(), ElementsAreArray({VectorTrip})); });
  EXPECT_EQ(run(), 0);
}

TEST_F(LineFaultTest, AfterAnOverflowNoReportIsMadeOfCharactersFromBothSidesOfTheLoss) {
  device.thenDeliver(window("9C40"));
  // The queue fills up with a carriage return last; the next two characters,
  // "9C", are lost; the stream goes on with the rest of that report.
  device.thenDeliver(std::string(255, 'n') + "\r9C");
  const std::string afterLoss = "40\r0064\r9920\r0002\r0001\r0007\r";
  device.thenDeliver(afterLoss + std::string(62 - afterLoss.size(), 'n'));
  thenCheck([this] {
    // A window that began with the carriage return from before the loss
    // would have taken "40" as the period: 99 Hz and a shift of -219960
    // degrees.
    EXPECT_EQ(bits(values().frequency), Fifty);
    EXPECT_EQ(values().vectorShiftTripped, 0);
    EXPECT_EQ(values().rocofTripped, 0);
  });
  device.thenDeliver(window("8235"));
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(bits(values().frequency), AboutSixty);
  EXPECT_EQ(program.pipeline().state().tripLog.newestSlot, 0);
}

TEST_F(LineFaultTest, ALineErrorCostsTheReportItArrivedInAndNothingElse) {
  device.thenDeliver(window("9C40", "0000", "0000"));
  device.thenDeliver(window("9C40", "9920", "0007"));  // arms vector, trips R.O.C.O.F.
  const std::string damaged = window("8235", "9920", "0007");
  device.then([damaged](ReceiveQueue& queue) {
    for (std::size_t i = 0; i < damaged.size(); ++i) {
      queue.receive(static_cast<std::uint8_t>(damaged[i]), i == 40);  // a framing error
    }
  });
  thenCheck([this] {
    EXPECT_EQ(bits(values().frequency), Fifty);  // the damaged report was not shown
    EXPECT_THAT(messages(), ElementsAreArray({RocofTrip}));
  });
  device.thenDeliver(window("9C40", "9920", "0007"));  // the second vector report: a trip
  EXPECT_EQ(run(), 0);
  EXPECT_THAT(messages(), ElementsAreArray({RocofTrip, VectorTrip}));
}

TEST_F(LineFaultTest, HundredsOfReportsFailingAfterTheirTripStepMakeOneTripOnly) {
  // Field 4 too large for a real: each report fails after its vector-shift
  // step, so the detection advances and the R.O.C.O.F. detection does not.
  const std::string huge(32, 'F');
  const std::string failing = "nn\r\r9C40\r0064\r9920\r" + huge + "\r0001\r0007\r";
  ASSERT_EQ(failing.size(), 62u);
  const void* firstFrame = nullptr;
  device.thenDeliver(window("9C40"));
  for (int i = 0; i < 400; ++i) {
    device.then([&, failing](ReceiveQueue& queue) {
      int marker = 0;  // the same stack depth on every pass
      if (firstFrame == nullptr) firstFrame = &marker;
      ASSERT_EQ(firstFrame, static_cast<const void*>(&marker));
      for (char c : failing) queue.receive(static_cast<std::uint8_t>(c), false);
    });
  }
  device.thenDeliver(window("8235", "9920", "0000", "0003"));
  thenCheck([this] {
    EXPECT_EQ(bits(values().frequency), AboutSixty);
    EXPECT_NE(values().rocofLimit, 0);
    EXPECT_EQ(values().rocofTripped, 0);
    EXPECT_THAT(messages(), ElementsAreArray({VectorTrip}));
  });
  EXPECT_EQ(run(), 0);
}

}  // namespace
}  // namespace rocof
