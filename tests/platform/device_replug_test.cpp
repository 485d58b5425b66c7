// A serial device that goes away and comes back, over and over: a USB
// adapter on a loose cable, played by pseudo-terminals under one name.

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "link/receive_queue.h"
#include "platform/linux_serial_device.h"

namespace rocof {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Port {
  Port() {
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) std::abort();
    path = name;
    ::close(slave);
  }
  ~Port() { ::close(master); }
  bool raw() const {
    termios line{};
    return ::tcgetattr(master, &line) == 0 && (line.c_lflag & (ICANON | ECHO)) == 0;
  }
  int master = -1;
  std::string path;
};

// Waits up to five seconds: a loaded machine may take a while to run the
// receiver's reopen, and the test is about what happens, not how fast.
template <typename Condition>
bool eventually(Condition condition) {
  for (int i = 0; i < 2500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return condition();
}

std::size_t entriesIn(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

std::string take(ReceiveQueue& queue) {
  std::string taken;
  while (queue.count() > 0) taken.push_back(static_cast<char>(queue.takeCharacter()));
  return taken;
}

TEST(DeviceReplug, GoingAwayAndComingBackAHundredTimesLosesNothingAfterEachReturn) {
  const fs::path folder =
      fs::temp_directory_path() / ("rocof-replug-" + std::to_string(::getpid()) + "-100");
  fs::create_directories(folder);
  const fs::path link = folder / "relay";
  auto port = std::make_unique<Port>();
  fs::create_symlink(port->path, link);

  ReceiveQueue queue;
  LinuxSerialDevice device({{1, link.string()}}, 5ms);
  ASSERT_EQ(device.attach(1, queue), AttachOutcome::Attached);
  LineSettings settings;
  settings.speed = 9600;
  settings.parity = 'N';
  settings.dataBits = 8;
  settings.stopBits = 2;
  device.program(settings);
  ASSERT_TRUE(port->raw());
  const std::size_t descriptors = entriesIn("/proc/self/fd");
  const std::size_t threads = entriesIn("/proc/self/task");

  for (int round = 1; round <= 100; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    port.reset();  // unplugged
    port = std::make_unique<Port>();
    fs::remove(link);
    fs::create_symlink(port->path, link);
    ASSERT_TRUE(eventually([&] { return device.reopenCount() == round && port->raw(); }));
    EXPECT_EQ(device.presence().lost, round);
    EXPECT_EQ(device.presence().back, round);
    const std::string text = "\r9C40\r" + std::to_string(round) + "\r";
    ASSERT_EQ(::write(port->master, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_TRUE(eventually([&] { return queue.count() >= static_cast<int>(text.size()); }));
    EXPECT_EQ(take(queue), text);
    EXPECT_EQ(queue.pendingLinkError(), 0);
  }
  // The old devices were all closed, and no receiver was left behind.
  EXPECT_EQ(entriesIn("/proc/self/fd"), descriptors);
  EXPECT_EQ(entriesIn("/proc/self/task"), threads);
  device.detach();
  fs::remove_all(folder);
}

}  // namespace
}  // namespace rocof
