#include "link/receive_queue.h"

#include <gtest/gtest.h>

#include <thread>

#include "common/run_time_error.h"

namespace rocof {
namespace {

void deliver(ReceiveQueue& queue, int count, std::uint8_t first = 0) {
  for (int i = 0; i < count; ++i) queue.receive(static_cast<std::uint8_t>(first + i), false);
}

TEST(ReceiveQueue, ReportsAFullQueueAsTwoHundredFiftyFive) {
  ReceiveQueue queue;
  deliver(queue, 255);
  EXPECT_EQ(queue.charactersWaiting(), 255);
  deliver(queue, 1);
  EXPECT_EQ(queue.count(), 256);
  EXPECT_EQ(queue.charactersWaiting(), 255);
  EXPECT_EQ(queue.pendingLinkError(), 0);
}

TEST(ReceiveQueue, DropsTheCharacterThatFindsItFullAndMarksOverflow) {
  ReceiveQueue queue;
  deliver(queue, 256, 0);
  queue.receive(0xEE, false);
  EXPECT_EQ(queue.count(), 256);
  EXPECT_EQ(queue.pendingLinkError(), ErrorCode::QueueOverflow);
  // The oldest characters are intact: the 257th was not stored over them.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(queue.takeCharacter(), static_cast<std::uint8_t>(i));
}

TEST(ReceiveQueue, CountsTheCharactersThatCameBeforeTheLastLoss) {
  ReceiveQueue queue;
  deliver(queue, 256);
  EXPECT_EQ(queue.charactersBeforeLoss(), 0);
  queue.receive('L', false);  // lost
  EXPECT_EQ(queue.charactersBeforeLoss(), 256);
  for (int i = 0; i < 200; ++i) queue.takeCharacter();
  EXPECT_EQ(queue.charactersBeforeLoss(), 56);
  deliver(queue, 200);  // the first 200 after the loss fill the queue again
  EXPECT_EQ(queue.charactersBeforeLoss(), 56);
  queue.receive('M', false);  // a second loss, after everything now waiting
  EXPECT_EQ(queue.charactersBeforeLoss(), 256);
  for (int i = 0; i < 255; ++i) queue.takeCharacter();
  EXPECT_EQ(queue.charactersBeforeLoss(), 1);
  queue.takeCharacter();
  EXPECT_EQ(queue.charactersBeforeLoss(), 0);
  deliver(queue, 257);
  queue.clear();
  EXPECT_EQ(queue.charactersBeforeLoss(), 0);
}

TEST(ReceiveQueue, ALookCountsEveryCharacterReceivedSinceItWasCleared) {
  ReceiveQueue queue;
  deliver(queue, 300);      // 44 of them dropped
  queue.reportLineError();  // no character: not in the stream
  for (int i = 0; i < 6; ++i) queue.takeCharacter();
  EXPECT_EQ(queue.look().waiting, 250);
  EXPECT_EQ(queue.look().received, 300u);
  queue.clear();
  EXPECT_EQ(queue.look().waiting, 0);
  EXPECT_EQ(queue.look().received, 0u);
}

TEST(ReceiveQueue, StoresACharacterWithALineErrorAndMarksIt) {
  ReceiveQueue queue;
  queue.receive('A', true);
  EXPECT_EQ(queue.count(), 1);
  EXPECT_EQ(queue.pendingLinkError(), ErrorCode::DeviceIoError);
  EXPECT_EQ(queue.takePendingError(), ErrorCode::DeviceIoError);
  EXPECT_EQ(queue.pendingLinkError(), 0);
  EXPECT_EQ(queue.takeCharacter(), 'A');
}

TEST(ReceiveQueue, ALaterErrorOverwritesAnEarlierOne) {
  ReceiveQueue queue;
  queue.receive('A', true);
  deliver(queue, 255);
  queue.receive('B', false);
  EXPECT_EQ(queue.pendingLinkError(), ErrorCode::QueueOverflow);
  queue.reportLineError();
  EXPECT_EQ(queue.pendingLinkError(), ErrorCode::DeviceIoError);
}

TEST(ReceiveQueue, WrapsItsReadIndexAroundTheRing) {
  ReceiveQueue queue;
  for (int round = 0; round < 3; ++round) {
    deliver(queue, 200, static_cast<std::uint8_t>(round));
    for (int i = 0; i < 200; ++i) {
      ASSERT_EQ(queue.takeCharacter(), static_cast<std::uint8_t>(round + i));
    }
  }
  EXPECT_EQ(queue.readIndex(), 600 % 256);
  queue.clear();
  EXPECT_EQ(queue.readIndex(), 0);
  EXPECT_EQ(queue.count(), 0);
}

TEST(ReceiveQueue, AWaitEndsWhenEnoughCharactersHaveArrived) {
  ReceiveQueue queue;
  std::thread receiver([&] { deliver(queue, 62); });
  queue.waitForCharacters(62);
  receiver.join();
  EXPECT_GE(queue.count(), 62);
}

TEST(ReceiveQueue, AWakeEndsAWaitEvenIfItCameFirst) {
  ReceiveQueue queue;
  queue.wake();
  queue.waitForCharacters(62);  // returns at once
  std::thread waker([&] { queue.wake(); });
  queue.waitForCharacters(62);
  waker.join();
  EXPECT_EQ(queue.count(), 0);
}

TEST(ReceiveQueue, KeepsEveryCharacterInOrderWhileTakenConcurrently) {
  ReceiveQueue queue;
  constexpr int Total = 200000;
  std::thread receiver([&] {
    for (int i = 0; i < Total; ++i) {
      while (queue.count() == ReceiveQueue::ReceiveQueueCapacity) std::this_thread::yield();
      queue.receive(static_cast<std::uint8_t>(i * 7), false);
    }
  });
  for (int i = 0; i < Total; ++i) {
    queue.waitForCharacters(1);
    ASSERT_EQ(queue.takeCharacter(), static_cast<std::uint8_t>(i * 7)) << "at " << i;
  }
  receiver.join();
  EXPECT_EQ(queue.pendingLinkError(), 0);
}

}  // namespace
}  // namespace rocof
