// The watchdog fed by the program's own thread: on a silent line the timer
// wakes the program's wait and the program's thread pings; a cycle that is
// blocked sends none, so that the service manager restarts the viewer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "control/program.h"
#include "link/receive_queue.h"
#include "link/serial_device.h"
#include "service/watchdog_heartbeat.h"
#include "support/eventually.h"
#include "support/fixed_clock.h"
#include "support/memory_notifier.h"
#include "support/memory_terminal.h"

namespace rocof {
namespace {

using namespace std::chrono_literals;
using ::testing::Each;
using ::testing::Eq;
using testing::eventually;
using testing::FixedClock;
using testing::MemoryNotifier;
using testing::MemoryTerminal;

// A port on which nothing ever arrives: a wait lasts until it is woken. With
// `stuck`, the first wait is not woken at all, as a blocked cycle would be.
class SilentDevice final : public SerialDevice {
 public:
  std::shared_future<void> stuck;
  std::atomic<bool> blocked{false};

  AttachOutcome attach(int, ReceiveQueue&) override { return AttachOutcome::Attached; }
  std::string attachFailure() const override { return {}; }
  std::string deviceName(int) const override { return "/dev/silent"; }
  void program(const LineSettings&) override {}
  ModemLines modemLines() override { return {true, true, true}; }
  void detach() override {}
  void awaitCharacters(ReceiveQueue& queue, int count) override {
    if (stuck.valid()) {
      blocked = true;
      stuck.wait();
      stuck = {};
    }
    queue.waitForCharacters(count);
  }
};

struct WatchedRun {
  explicit WatchedRun(std::chrono::microseconds every)
      : heartbeat(notifier, every), program(device, terminal, clock, Recorder::none(), heartbeat) {}
  void startProgram() {
    thread = std::thread([this] {
      programThread = std::this_thread::get_id();
      status = program.run();
    });
  }
  void startHeartbeat() {
    heartbeat.start([this] {
      ++wakes;
      program.wake();
    });
  }
  int end() {
    program.breakRequest().requestEnd();
    program.wake();
    thread.join();
    heartbeat.stop();
    return status;
  }

  MemoryNotifier notifier;
  WatchdogHeartbeat heartbeat;
  SilentDevice device;
  MemoryTerminal terminal;
  FixedClock clock;
  Program program;
  std::atomic<int> wakes{0};
  std::thread thread;
  std::thread::id programThread;
  int status = -1;
};

TEST(WatchdogHeartbeat, IsFedByTheProgramsOwnThreadOnASilentLine) {
  WatchedRun run(2ms);
  run.startHeartbeat();
  run.startProgram();
  ASSERT_TRUE(eventually([&] { return run.notifier.messages().size() >= 5; }));
  EXPECT_EQ(run.end(), 0);
  EXPECT_THAT(run.notifier.messages(), Each(Eq("WATCHDOG=1")));
  EXPECT_THAT(run.notifier.senders(), Each(Eq(run.programThread)));
}

TEST(WatchdogHeartbeat, StopsWhileTheProgramsCycleIsBlocked) {
  std::promise<void> release;
  WatchedRun run(2ms);
  run.device.stuck = release.get_future().share();
  run.startProgram();
  ASSERT_TRUE(eventually([&] { return run.device.blocked.load(); }));
  run.startHeartbeat();
  // Many due marks, and the blocked cycle never takes them.
  ASSERT_TRUE(eventually([&] { return run.wakes.load() >= 10; }));
  EXPECT_TRUE(run.notifier.messages().empty());
  release.set_value();
  // Once the cycle goes on, the pings come again.
  EXPECT_TRUE(eventually([&] { return !run.notifier.messages().empty(); }));
  EXPECT_EQ(run.end(), 0);
}

}  // namespace
}  // namespace rocof
