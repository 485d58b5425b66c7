#include "platform/linux_serial_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/receive_queue.h"
#include "link/receive_tap.h"

namespace rocof {
namespace {

using namespace std::chrono_literals;

// A pseudo-terminal standing in for a serial port: the test holds the other end.
struct FakePort {
  FakePort() {
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) std::abort();
    path = name;
    ::close(slave);
  }
  ~FakePort() { closeMaster(); }
  void closeMaster() {
    if (master >= 0) ::close(master);
    master = -1;
  }
  void write(const std::string& bytes) const {
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  bool raw() const {
    termios line{};
    ::tcgetattr(master, &line);
    return (line.c_lflag & (ICANON | ECHO)) == 0;
  }
  int master = -1;
  std::string path;
};

template <typename Condition>
bool eventually(Condition condition) {
  for (int i = 0; i < 400; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

std::string take(ReceiveQueue& queue) {
  std::string taken;
  while (queue.count() > 0) taken.push_back(static_cast<char>(queue.takeCharacter()));
  return taken;
}

LineSettings viewerSettings() {
  LineSettings settings;
  settings.speed = 9600;
  settings.parity = 'N';
  settings.dataBits = 8;
  settings.stopBits = 2;
  return settings;
}

TEST(LinuxSerialDevice, ReceivesEveryByteRawIncludingTwoHundredFiftyFive) {
  FakePort port;
  ReceiveQueue queue;
  LinuxSerialDevice device({{1, port.path}});
  ASSERT_EQ(device.attach(1, queue), AttachOutcome::Attached);
  device.program(viewerSettings());
  EXPECT_TRUE(port.raw());
  const std::string sent =
      std::string("\r9C40\r\n\x01", 8) + "\xff" + std::string(1, '\0') + "\x7f";
  port.write(sent);
  ASSERT_TRUE(eventually([&] { return queue.count() >= static_cast<int>(sent.size()); }));
  EXPECT_EQ(take(queue), sent);
  EXPECT_EQ(queue.pendingLinkError(), 0);
  device.detach();
}

TEST(LinuxSerialDevice, APseudoTerminalHasItsHandshakeLinesTakenAsAsserted) {
  FakePort port;
  ReceiveQueue queue;
  LinuxSerialDevice device({{1, port.path}});
  ASSERT_EQ(device.attach(1, queue), AttachOutcome::Attached);
  const ModemLines lines = device.modemLines();
  EXPECT_TRUE(lines.cts && lines.dsr && lines.cd);
}

TEST(LinuxSerialDevice, APortHeldByAnotherProgramIsBusyUntilReleased) {
  FakePort port;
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
  const auto folder =
      std::filesystem::temp_directory_path() / ("rocof-replug-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto link = folder / "relay";
  auto first = std::make_unique<FakePort>();
  std::filesystem::create_symlink(first->path, link);

  ReceiveQueue queue;
  LinuxSerialDevice device({{1, link.string()}});
  ASSERT_EQ(device.attach(1, queue), AttachOutcome::Attached);
  device.program(viewerSettings());
  first->write("before");
  ASSERT_TRUE(eventually([&] { return queue.count() == 6; }));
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
  first.reset();  // unplugged
  const bool lossSeen = eventually([&] { return sawLoss.load(); });
  EXPECT_TRUE(lossSeen);
  EXPECT_GE(device.presence().lost, 1);
  std::this_thread::sleep_for(100ms);
  FakePort second;  // plugged in again under the same name
  std::filesystem::remove(link);
  std::filesystem::create_symlink(second.path, link);
  EXPECT_TRUE(eventually([&] { return device.reopenCount() == 1 && second.raw(); }));
  EXPECT_TRUE(eventually([&] { return sawReturn.load(); }));
  stop = true;  // a waiter that missed either still ends the test
  queue.wake();
  waiter.join();
  // Losses and returns alternate.
  const PortPresence presence = device.presence();
  EXPECT_GE(presence.back, 1);
  EXPECT_TRUE(presence.lost == presence.back || presence.lost == presence.back + 1);
  second.write("after");
  ASSERT_TRUE(eventually([&] { return queue.count() == 5; }));
  EXPECT_EQ(take(queue), "after");
  device.detach();
  std::filesystem::remove_all(folder);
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
  const auto folder =
      std::filesystem::temp_directory_path() / ("rocof-tap-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto link = folder / "relay";
  auto first = std::make_unique<FakePort>();
  std::filesystem::create_symlink(first->path, link);

  ReceiveQueue queue;
  RecordingTap tap;
  LinuxSerialDevice device({{1, link.string()}});
  device.setReceiveTap(&tap);
  ASSERT_EQ(device.attach(1, queue), AttachOutcome::Attached);
  device.program(viewerSettings());
  // A byte 255 reaches the tap once, as the relay sent it.
  const std::string before = std::string("\r9C40\r\xff", 7) + std::string(1, '\0');
  first->write(before);
  ASSERT_TRUE(eventually([&] { return tap.bytes().size() == before.size(); }));
  EXPECT_EQ(tap.bytes(), before);
  EXPECT_EQ(take(queue), before);

  first.reset();
  std::this_thread::sleep_for(100ms);
  FakePort second;
  std::filesystem::remove(link);
  std::filesystem::create_symlink(second.path, link);
  ASSERT_TRUE(eventually([&] { return device.reopenCount() == 1 && second.raw(); }));
  second.write("after");
  ASSERT_TRUE(eventually([&] { return tap.bytes().size() == before.size() + 5; }));
  EXPECT_EQ(tap.bytes(), before + "after");
  EXPECT_EQ(tap.events(),
            (std::vector<std::string>{"started 9600", "bytes", "lost", "back", "bytes"}));
  device.detach();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace rocof
