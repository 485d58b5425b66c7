#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "publish/back_off.h"
#include "publish/delivery_window.h"
#include "publish/event_queue.h"
#include "publish/late_marker.h"
#include "publish/repeat_limit.h"
#include "publish/sent_cursor.h"

namespace rocof {
namespace {

OutboxEvent numbered(std::uint64_t seq) {
  OutboxEvent event;
  event.seq = seq;
  event.unixMs = static_cast<std::int64_t>(seq) * 1000;
  event.event = "start";
  return event;
}

std::vector<std::uint64_t> seqs(const std::vector<OutboxEvent>& events) {
  std::vector<std::uint64_t> numbers;
  for (const auto& e : events) numbers.push_back(e.seq);
  return numbers;
}

TEST(SentCursor, ReadsBackWhatItWrites) {
  for (const std::uint64_t seq : {0ull, 1ull, 42ull, 18446744073709551615ull}) {
    EXPECT_EQ(parseSentCursor(sentCursorText(seq)), seq);
  }
  EXPECT_EQ(sentCursorText(42), "acknowledged-seq 42\n");
}

TEST(SentCursor, RefusesATextItDidNotWrite) {
  for (const char* text : {"", "acknowledged-seq 42", "acknowledged-seq \n", "acknowledged-seq x\n",
                           "acknowledged-seq +4\n", "acknowledged-seq -4\n",
                           "acknowledged-seq 4 \n", "acknowledged-seq 18446744073709551616\n",
                           "acknowledged-seq 4\n5\n", "seq 4\n", "acknowledged-seq 4\0\n"}) {
    EXPECT_FALSE(parseSentCursor(text)) << text;
  }
  // A file torn by a crash in the middle of its one write.
  EXPECT_FALSE(parseSentCursor(std::string_view("acknowledged-seq 4\n", 10)));
}

TEST(DeliveryWindow, MovesTheCursorOnlyOverARunAcknowledgedFromTheOldest) {
  DeliveryWindow window(3);
  window.sent(101, numbered(5));
  window.sent(102, numbered(6));
  window.sent(103, numbered(7));
  EXPECT_TRUE(window.full());
  EXPECT_EQ(window.acknowledged(102), std::nullopt);  // 5 is not taken yet
  EXPECT_EQ(window.acknowledged(999), std::nullopt);  // a message of no event
  EXPECT_EQ(window.acknowledged(101), 6u);            // 5 and 6 are now
  EXPECT_FALSE(window.full());
  EXPECT_EQ(window.acknowledged(103), 7u);
  EXPECT_EQ(window.size(), 0u);
}

TEST(DeliveryWindow, GivesBackWhatWasNotAcknowledgedInOrder) {
  DeliveryWindow window(10);
  for (std::uint64_t seq = 1; seq <= 4; ++seq) window.sent(static_cast<int>(seq), numbered(seq));
  window.acknowledged(3);
  EXPECT_EQ(seqs(window.takeUnacknowledged()), (std::vector<std::uint64_t>{1, 2, 4}));
  EXPECT_EQ(window.size(), 0u);
}

TEST(EventQueue, DropsTheOldestWhenFullAndCountsThemOnce) {
  EventQueue queue(3);
  for (std::uint64_t seq = 1; seq <= 5; ++seq) queue.push(numbered(seq));
  EXPECT_EQ(queue.size(), 3u);
  EXPECT_EQ(queue.takeLost(), 2u);
  EXPECT_EQ(queue.takeLost(), 0u);
  EXPECT_EQ(queue.pop()->seq, 3u);
}

TEST(EventQueue, PutsEventsToSendAgainFirstWithinItsBound) {
  EventQueue queue(4);
  queue.push(numbered(5));
  queue.push(numbered(6));
  queue.pushFront({numbered(2), numbered(3), numbered(4)});
  EXPECT_EQ(queue.takeLost(), 1u);  // 2, the oldest, went
  std::vector<std::uint64_t> order;
  while (auto e = queue.pop()) order.push_back(e->seq);
  EXPECT_EQ(order, (std::vector<std::uint64_t>{3, 4, 5, 6}));
}

TEST(BackOff, DoublesFromOneSecondToThirtyAndStartsAgainAfterAConnection) {
  BackOff backOff;
  std::vector<long> pauses;
  for (int i = 0; i < 8; ++i) pauses.push_back(static_cast<long>(backOff.next().count()));
  EXPECT_EQ(pauses, (std::vector<long>{1, 2, 4, 8, 16, 30, 30, 30}));
  backOff.reset();
  EXPECT_EQ(backOff.next().count(), 1);
}

TEST(LateMarker, MarksWhatHappenedWhileTheBrokerWasAway) {
  LateMarker late(1000);
  EXPECT_FALSE(late.historical(500));  // no connection yet
  late.connected(1200);                // at the first attempt
  EXPECT_TRUE(late.historical(999));   // an earlier run's
  EXPECT_FALSE(late.historical(1000));
  EXPECT_FALSE(late.historical(1100));  // this run's, before the broker was reached
  late.away();
  late.connected(5000);
  EXPECT_TRUE(late.historical(1100));
  EXPECT_TRUE(late.historical(4999));
  EXPECT_FALSE(late.historical(5000));
}

TEST(LateMarker, AFirstConnectionAfterFailedAttemptsMakesTheWaitLate) {
  LateMarker late(1000);
  late.away();
  late.connected(3000);
  EXPECT_TRUE(late.historical(2000));
  EXPECT_FALSE(late.historical(3000));
}

TEST(RepeatLimit, LetsTheSameLineThroughOnceAMinute) {
  RepeatLimit limit;
  EXPECT_TRUE(limit.allows("refused: not authorised", 0));
  EXPECT_FALSE(limit.allows("refused: not authorised", 1000));
  EXPECT_TRUE(limit.allows("lost the broker", 1000));
  EXPECT_FALSE(limit.allows("refused: not authorised", 59999));
  EXPECT_TRUE(limit.allows("refused: not authorised", 60000));
  EXPECT_FALSE(limit.allows("refused: not authorised", 60001));
}

}  // namespace
}  // namespace rocof
