// A serial device that goes away and comes back, over and over: a USB
// adapter on a loose cable, played by pseudo-terminals under one name.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "link/receive_queue.h"
#include "platform/linux_serial_device.h"
#include "support/device_link.h"
#include "support/eventually.h"
#include "support/pty_port.h"
#include "support/receive_queue_text.h"
#include "support/viewer_line_settings.h"

namespace rocof {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using testing::DeviceLink;
using testing::eventually;
using testing::PtyPort;
using testing::take;
using testing::viewerSettings;

// Waits up to five seconds: a loaded machine may take a while to run the
// receiver's reopen, and the test is about what happens, not how fast.
constexpr testing::Patience Reopen{5000ms, 2ms};

std::size_t entriesIn(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

TEST(DeviceReplug, GoingAwayAndComingBackAHundredTimesLosesNothingAfterEachReturn) {
  const DeviceLink link("replug-100");
  auto port = std::make_unique<PtyPort>();
  link.pointAt(port->path);

  ReceiveQueue queue;
  LinuxSerialDevice device({{1, link.path()}}, 5ms);
  ASSERT_EQ(device.attach(1, queue), AttachOutcome::Attached);
  device.program(viewerSettings());
  ASSERT_TRUE(port->raw());
  const std::size_t descriptors = entriesIn("/proc/self/fd");
  const std::size_t threads = entriesIn("/proc/self/task");

  for (int round = 1; round <= 100; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    link.remove();  // unplugged
    port.reset();
    port = std::make_unique<PtyPort>();
    link.pointAt(port->path);
    ASSERT_TRUE(eventually([&] { return device.reopenCount() == round && port->raw(); }, Reopen));
    EXPECT_EQ(device.presence().lost, round);
    EXPECT_EQ(device.presence().back, round);
    const std::string text = "\r9C40\r" + std::to_string(round) + "\r";
    ASSERT_EQ(::write(port->master, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_TRUE(eventually([&] { return queue.count() >= static_cast<int>(text.size()); }, Reopen));
    EXPECT_EQ(take(queue), text);
    EXPECT_EQ(queue.pendingLinkError(), 0);
  }
  // The old devices were all closed, and no receiver was left behind.
  EXPECT_EQ(entriesIn("/proc/self/fd"), descriptors);
  EXPECT_EQ(entriesIn("/proc/self/task"), threads);
  device.detach();
}

}  // namespace
}  // namespace rocof
