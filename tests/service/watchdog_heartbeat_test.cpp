// The watchdog's heartbeat: a ping goes only when a beat finds a mark that
// the timer made, so that a thread that stops beating sends none.

#include "service/watchdog_heartbeat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "support/eventually.h"
#include "support/memory_notifier.h"

namespace rocof {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::MemoryNotifier;

TEST(WatchdogHeartbeat, PingsOnceForEachDueMarkThatABeatFinds) {
  MemoryNotifier notifier;
  WatchdogHeartbeat heartbeat(notifier, 5ms);
  heartbeat.beat();  // nothing is due yet
  EXPECT_TRUE(notifier.messages().empty());
  std::atomic<int> wakes{0};
  heartbeat.start([&] { ++wakes; });
  ASSERT_TRUE(eventually([&] { return wakes.load() >= 1; }));
  heartbeat.stop();  // no more marks from here on
  heartbeat.beat();
  heartbeat.beat();
  EXPECT_THAT(notifier.messages(), ::testing::ElementsAre("WATCHDOG=1"));
}

TEST(WatchdogHeartbeat, SendsNothingWhileNobodyBeats) {
  MemoryNotifier notifier;
  WatchdogHeartbeat heartbeat(notifier, 2ms);
  std::atomic<int> wakes{0};
  heartbeat.start([&] { ++wakes; });
  ASSERT_TRUE(eventually([&] { return wakes.load() >= 5; }));
  heartbeat.stop();
  EXPECT_TRUE(notifier.messages().empty());
}

}  // namespace
}  // namespace rocof
