// A queue that hands items to a sender on a thread of its own: nothing is
// lost or reordered while the sender keeps up, and the poster never waits
// for a sender that is held up.

#include "platform/send_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

#include "support/eventually.h"

namespace rocof {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

TEST(SendQueue, SendsEverythingInOrder) {
  std::mutex mutex;
  std::vector<int> sent;
  SendQueue<int> queue(
      [&](const int& item) {
        std::lock_guard lock(mutex);
        sent.push_back(item);
      },
      16);
  std::vector<int> posted;
  for (int i = 0; i < 200; ++i) {
    // Never more than the capacity waiting: wait for room when it is full.
    ASSERT_TRUE(eventually([&] {
      std::lock_guard lock(mutex);
      return i - static_cast<int>(sent.size()) < 16;
    }));
    EXPECT_TRUE(queue.post(i));
    posted.push_back(i);
  }
  EXPECT_TRUE(queue.finish(10s));
  EXPECT_EQ(sent, posted);
  EXPECT_EQ(queue.dropped(), 0u);
}

TEST(SendQueue, NeverWaitsForASenderThatIsHeldUp) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> started{0};
  std::atomic<int> sent{0};
  SendQueue<int> queue(
      [&](const int&) {
        ++started;
        released.wait();
        ++sent;
      },
      4);
  EXPECT_TRUE(queue.post(0));
  ASSERT_TRUE(eventually([&] { return started.load() == 1; }));
  // The sender holds the first item: four wait, the rest are dropped, and
  // none of these calls waits for the sender.
  std::vector<bool> taken;
  for (int i = 1; i <= 10; ++i) taken.push_back(queue.post(i));
  EXPECT_THAT(taken, ::testing::ElementsAre(true, true, true, true, false, false, false, false,
                                            false, false));
  EXPECT_EQ(queue.dropped(), 6u);
  // The end does not wait for ever either, and says the sender did not finish.
  EXPECT_FALSE(queue.finish(20ms));
  release.set_value();
  EXPECT_TRUE(queue.finish(10s));
  EXPECT_EQ(sent.load(), 5);
}

}  // namespace
}  // namespace rocof
