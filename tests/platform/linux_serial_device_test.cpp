#include "platform/linux_serial_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/receive_queue.h"
#include "link/receive_tap.h"
#include "support/device_link.h"
#include "support/eventually.h"
#include "support/pty_port.h"
#include "support/receive_queue_text.h"
#include "support/viewer_line_settings.h"

namespace rocof {
namespace {

using namespace std::chrono_literals;

using testing::DeviceLink;
using testing::eventually;
using testing::PtyPort;
using testing::take;
using testing::viewerSettings;

// Up to four seconds for what the device's receiver brings about.
constexpr testing::Patience Receiver{4000ms, 10ms};

TEST(LinuxSerialDevice, ReceivesEveryByteRawIncludingTwoHundredFiftyFive) {
  PtyPort port;
  ReceiveQueue queue;
  LinuxSerialDevice device({{1, port.path}});
  ASSERT_EQ(device.attach(1, queue), AttachOutcome::Attached);
  device.program(viewerSettings());
  EXPECT_TRUE(port.raw());
  const std::string sent =
      std::string("\r9C40\r\n\x01", 8) + "\xff" + std::string(1, '\0') + "\x7f";
  port.write(sent);
  ASSERT_TRUE(eventually([&] { return queue.count() >= static_cast<int>(sent.size()); }, Receiver));
  EXPECT_EQ(take(queue), sent);
  EXPECT_EQ(queue.pendingLinkError(), 0);
  device.detach();
}

TEST(LinuxSerialDevice, APseudoTerminalHasItsHandshakeLinesTakenAsAsserted) {
  PtyPort port;
  ReceiveQueue queue;
  LinuxSerialDevice device({{1, port.path}});
  ASSERT_EQ(device.attach(1, queue), AttachOutcome::Attached);
  const ModemLines lines = device.modemLines();
  EXPECT_TRUE(lines.cts && lines.dsr && lines.cd);
}

TEST(LinuxSerialDevice, APseudoTerminalThatHungUpStillHasItsHandshakeLinesAsserted) {
  // The handshake test after the open must not fail because the other end
  // went away meanwhile: a busy machine may test before or after the
  // receiver has let the terminal go.
  auto port = std::make_unique<PtyPort>();
  ReceiveQueue queue;
  LinuxSerialDevice device({{1, port->path}});
  ASSERT_EQ(device.attach(1, queue), AttachOutcome::Attached);
  device.program(viewerSettings());
  port.reset();  // hung up
  ASSERT_TRUE(eventually([&] { return device.presence().lost >= 1; }, Receiver));
  const ModemLines lines = device.modemLines();
  EXPECT_TRUE(lines.cts && lines.dsr && lines.cd);
  device.detach();
}

TEST(LinuxSerialDevice, APortHeldByAnotherProgramIsBusyUntilReleased) {
  PtyPort port;
  ReceiveQueue queue;
  LinuxSerialDevice first({{1, port.path}});
  LinuxSerialDevice second({{1, port.path}});
  ASSERT_EQ(first.attach(1, queue), AttachOutcome::Attached);
  EXPECT_EQ(second.attach(1, queue), AttachOutcome::Busy);
  EXPECT_NE(second.attachFailure().find(port.path), std::string::npos);
  EXPECT_NE(second.attachFailure().find("in use"), std::string::npos);
  first.detach();
  EXPECT_EQ(second.attach(1, queue), AttachOutcome::Attached);
}

TEST(LinuxSerialDevice, MissingAndUnsuitableDevicesAreNamedWithTheReason) {
  ReceiveQueue queue;
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {{"/nonexistent/ttyS9", "no such device"},
               {"/dev/null", "not a serial"},
               {std::filesystem::temp_directory_path().string(), ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    LinuxSerialDevice device({{1, c.path}});
    EXPECT_EQ(device.attach(1, queue), AttachOutcome::Missing);
    EXPECT_NE(device.attachFailure().find(c.path), std::string::npos) << device.attachFailure();
    EXPECT_NE(device.attachFailure().find(c.reason), std::string::npos) << device.attachFailure();
  }
  LinuxSerialDevice noSecondPort({{1, "/dev/null"}});
  EXPECT_EQ(noSecondPort.attach(2, queue), AttachOutcome::Missing);
}

TEST(LinuxSerialDevice, OpensTheSamePathAgainWhenTheDeviceComesBack) {
  const DeviceLink link("replug");
  auto first = std::make_unique<PtyPort>();
  link.pointAt(first->path);

  ReceiveQueue queue;
  LinuxSerialDevice device({{1, link.path()}});
  ASSERT_EQ(device.attach(1, queue), AttachOutcome::Attached);
  device.program(viewerSettings());
  first->write("before");
  ASSERT_TRUE(eventually([&] { return queue.count() == 6; }, Receiver));
  EXPECT_EQ(take(queue), "before");

  // The viewer's thread waits for a window, as the link does: it waits again
  // whenever the wait ends early. The loss ends its wait, and so does the
  // return, so that it sees both (a wait that did not end would hang here).
  std::atomic<bool> sawLoss{false};
  std::atomic<bool> sawReturn{false};
  std::atomic<bool> stop{false};
  std::thread waiter([&] {
    while (device.presence().lost == 0 && !stop) device.awaitCharacters(queue, 62);
    sawLoss = !stop;
    while (device.presence().back == 0 && !stop) device.awaitCharacters(queue, 62);
    sawReturn = !stop;
  });
  link.remove();  // unplugged
  first.reset();
  const bool lossSeen = eventually([&] { return sawLoss.load(); }, Receiver);
  EXPECT_TRUE(lossSeen);
  EXPECT_GE(device.presence().lost, 1);
  // Looked for in vain while away: one whole attempt ends before it is back.
  EXPECT_TRUE(eventually([&] { return device.reopenAttempts() >= 2; }, Receiver));
  PtyPort second;  // plugged in again under the same name
  link.pointAt(second.path);
  EXPECT_TRUE(eventually([&] { return device.reopenCount() == 1 && second.raw(); }, Receiver));
  EXPECT_TRUE(eventually([&] { return sawReturn.load(); }, Receiver));
  stop = true;  // a waiter that missed either still ends the test
  queue.wake();
  waiter.join();
  // Losses and returns alternate.
  const PortPresence presence = device.presence();
  EXPECT_GE(presence.back, 1);
  EXPECT_TRUE(presence.lost == presence.back || presence.lost == presence.back + 1);
  second.write("after");
  ASSERT_TRUE(eventually([&] { return queue.count() == 5; }, Receiver));
  EXPECT_EQ(take(queue), "after");
  device.detach();
}

// Writes down what a tap is told, in order.
class RecordingTap final : public ReceiveTap {
 public:
  void started(const LineSettings& settings) override {
    add("started " + std::to_string(settings.speed));
  }
  void received(const std::uint8_t* characters, std::size_t count) override {
    std::lock_guard lock(mutex_);
    bytes_.append(reinterpret_cast<const char*>(characters), count);
    if (events_.empty() || events_.back() != "bytes") events_.push_back("bytes");
  }
  void lineError() override { add("line error"); }
  void portLost() override { add("lost"); }
  void portBack() override { add("back"); }

  std::string bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  void add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::mutex mutex_;
  std::string bytes_;
  std::vector<std::string> events_;
};

TEST(LinuxSerialDevice, ATapSeesTheLinesBytesAsTheQueueGetsThemAndTheDeviceComingBack) {
  const DeviceLink link("tap");
  auto first = std::make_unique<PtyPort>();
  link.pointAt(first->path);

  ReceiveQueue queue;
  RecordingTap tap;
  LinuxSerialDevice device({{1, link.path()}});
  device.setReceiveTap(&tap);
  ASSERT_EQ(device.attach(1, queue), AttachOutcome::Attached);
  device.program(viewerSettings());
  // A byte 255 reaches the tap once, as the relay sent it.
  const std::string before = std::string("\r9C40\r\xff", 7) + std::string(1, '\0');
  first->write(before);
  ASSERT_TRUE(eventually([&] { return tap.bytes().size() == before.size(); }, Receiver));
  EXPECT_EQ(tap.bytes(), before);
  EXPECT_EQ(take(queue), before);

  link.remove();
  first.reset();
  ASSERT_TRUE(eventually([&] { return device.reopenAttempts() >= 2; }, Receiver));
  PtyPort second;
  link.pointAt(second.path);
  ASSERT_TRUE(eventually([&] { return device.reopenCount() == 1 && second.raw(); }, Receiver));
  second.write("after");
  ASSERT_TRUE(eventually([&] { return tap.bytes().size() == before.size() + 5; }, Receiver));
  EXPECT_EQ(tap.bytes(), before + "after");
  EXPECT_EQ(tap.events(),
            (std::vector<std::string>{"started 9600", "bytes", "lost", "back", "bytes"}));
  device.detach();
}

}  // namespace
}  // namespace rocof
