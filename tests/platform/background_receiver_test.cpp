// The receiver on its own, with a device that writes down what it is told
// and a socket pair standing in for the device's descriptor.

#include "platform/background_receiver.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/eventually.h"

namespace rocof {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using Wake = BackgroundReceiver::Wake;

// A connected pair: the receiver reads `device`, the test writes `line`.
struct SocketLine {
  SocketLine() {
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
      std::abort();
    }
    device = ends[0];
    line = ends[1];
  }
  ~SocketLine() { hangUp(); }
  void write(const std::string& bytes) const {
    ASSERT_EQ(::write(line, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void hangUp() {
    if (line >= 0) ::close(line);
    line = -1;
  }
  int device = -1;  // closed by the receiver
  int line = -1;
};

class RecordingDevice final : public BackgroundReceiver::Device {
 public:
  explicit RecordingDevice(BackgroundReceiver::Watch watching) : watching_(watching) {}

  // A descriptor for the next reopen; none: the device stays away.
  void comesBackAs(int fd) {
    std::lock_guard lock(mutex_);
    spare_ = fd;
  }
  std::string bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
  }
  std::vector<std::size_t> reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
  }
  std::vector<Wake> wakes() const {
    std::lock_guard lock(mutex_);
    return wakes_;
  }
  // "bytes" for every run of reads, then "lost", "back".
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // How often the receiver asked before it went to sleep.
  int watches() const {
    std::lock_guard lock(mutex_);
    return watches_;
  }

  BackgroundReceiver::Watch watch() override {
    std::lock_guard lock(mutex_);
    ++watches_;
    return watching_;
  }
  bool received(const std::uint8_t* bytes, std::size_t count) override {
    std::lock_guard lock(mutex_);
    bytes_.append(reinterpret_cast<const char*>(bytes), count);
    reads_.push_back(count);
    if (events_.empty() || events_.back() != "bytes") events_.push_back("bytes");
    return true;
  }
  bool serviced(int /*fd*/, Wake wake) override {
    std::lock_guard lock(mutex_);
    wakes_.push_back(wake);
    return true;
  }
  void lost() override { add("lost"); }
  std::chrono::milliseconds reopenPause() override { return 5ms; }
  int reopen(int /*cancel*/) override {
    std::lock_guard lock(mutex_);
    return std::exchange(spare_, -1);
  }
  void back(int /*fd*/) override { add("back"); }

 private:
  void add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }

  const BackgroundReceiver::Watch watching_;
  mutable std::mutex mutex_;
  int spare_ = -1;
  int watches_ = 0;
  std::string bytes_;
  std::vector<std::size_t> reads_;
  std::vector<Wake> wakes_;
  std::vector<std::string> events_;
};

BackgroundReceiver::Watch eagerIn(std::size_t piece) {
  BackgroundReceiver::Watch watch;
  watch.piece = piece;
  return watch;
}

BackgroundReceiver::Watch leftAlone(std::optional<std::chrono::milliseconds> idle) {
  BackgroundReceiver::Watch watch;
  watch.read = false;
  watch.idle = idle;
  return watch;
}

std::string counting(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text.push_back(static_cast<char>('A' + i % 26));
  return text;
}

TEST(BackgroundReceiver, ReadsAFloodInPiecesNoLargerThanTheWatchAllows) {
  SocketLine socket;
  RecordingDevice device(eagerIn(16));
  BackgroundReceiver receiver(device, "test receiver");
  receiver.hold(socket.device);
  const std::string flood = counting(1000);
  socket.write(flood);  // all of it held before the first look
  receiver.start();
  ASSERT_TRUE(eventually([&] { return device.bytes().size() == flood.size(); }));
  EXPECT_EQ(device.bytes(), flood);
  const std::vector<std::size_t> reads = device.reads();
  EXPECT_LE(*std::max_element(reads.begin(), reads.end()), 16u);
  // The device is told after every piece, so that its other thread can
  // take its share between two of them.
  const auto pieceWakes = [&] {
    const std::vector<Wake> wakes = device.wakes();
    return std::count(wakes.begin(), wakes.end(), Wake::Read);
  };
  EXPECT_TRUE(eventually([&] { return pieceWakes() >= (1000 + 15) / 16; }));
  receiver.stop();
}

TEST(BackgroundReceiver, TakesAllThatIsLeftAtTheEndThenOpensTheDeviceAgain) {
  SocketLine first;
  SocketLine second;
  RecordingDevice device(eagerIn(16));
  BackgroundReceiver receiver(device, "test receiver");
  receiver.hold(first.device);
  device.comesBackAs(second.device);
  first.write(counting(100));
  first.hangUp();
  receiver.start();
  ASSERT_TRUE(eventually([&] { return receiver.presence().back == 1; }));
  EXPECT_EQ(device.bytes(), counting(100));
  EXPECT_EQ(device.reads(), std::vector<std::size_t>{100}) << "the rest in one read";
  second.write("after");
  ASSERT_TRUE(eventually([&] { return device.bytes().size() == 105; }));
  EXPECT_EQ(device.events(), (std::vector<std::string>{"bytes", "lost", "back", "bytes"}));
  EXPECT_EQ(receiver.presence().lost, 1);
  EXPECT_EQ(receiver.stop(), second.device) << "the descriptor is handed back, still open";
  ::close(second.device);
}

TEST(BackgroundReceiver, ADescriptorLostOnTheViewersThreadIsLookedForAgain) {
  SocketLine first;
  SocketLine second;
  // The receiver sleeps until something rouses it: nothing to watch, no
  // idle looks.
  RecordingDevice device(leftAlone(std::nullopt));
  BackgroundReceiver receiver(device, "test receiver");
  receiver.hold(first.device);
  device.comesBackAs(second.device);
  receiver.start();
  ASSERT_TRUE(eventually([&] { return device.watches() == 1; })) << "the receiver never slept";
  {
    const auto lock = receiver.lock();
    EXPECT_EQ(receiver.descriptor(), first.device);
    receiver.lose();
    EXPECT_EQ(receiver.descriptor(), -1);
  }
  ASSERT_TRUE(eventually([&] { return receiver.presence().back == 1; }));
  EXPECT_EQ(device.events(), (std::vector<std::string>{"lost", "back"}));
  EXPECT_EQ(receiver.withDescriptor([](int fd) { return fd; }), second.device);
  receiver.stop();
  ::close(second.device);
}

TEST(BackgroundReceiver, AWatchThatLeavesTheDescriptorAloneOnlyLooksInWhenIdle) {
  SocketLine socket;
  RecordingDevice device(leftAlone(5ms));
  BackgroundReceiver receiver(device, "test receiver");
  receiver.hold(socket.device);
  receiver.start();
  socket.write("abc");
  ASSERT_TRUE(eventually([&] { return device.wakes().size() >= 3; }));
  for (const Wake wake : device.wakes()) EXPECT_EQ(wake, Wake::Idle);
  EXPECT_EQ(device.bytes(), "") << "the receiver read what its watch left alone";
  {
    const auto lock = receiver.lock();
    EXPECT_TRUE(receiver.readHeld());  // as the viewer's thread reads it
  }
  EXPECT_EQ(device.bytes(), "abc");
  ::close(receiver.stop());
}

}  // namespace
}  // namespace rocof
