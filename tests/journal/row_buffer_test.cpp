#include "journal/row_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rocof {
namespace {

EventRow event(std::int64_t unixMs) {
  return EventRow{unixMs, EventKind::VectorTrip, 1.0f, 50.0f, "trip " + std::to_string(unixMs)};
}
ValueRow value(std::int64_t unixMs) {
  return ValueRow{unixMs, {50.0f, 8.0f, 0.0f, 0.5f, 0.0f, 0.0f}};
}

std::vector<std::int64_t> eventTimes(RowBuffer& buffer) {
  std::vector<std::int64_t> times;
  for (const auto& row : buffer.events()) times.push_back(row.unixMs);
  return times;
}
std::vector<std::int64_t> valueTimes(RowBuffer& buffer) {
  std::vector<std::int64_t> times;
  for (const auto& row : buffer.values()) times.push_back(row.unixMs);
  return times;
}

TEST(RowBuffer, KeepsTheNewestRowsAndEventsBeforeValues) {
  RowBuffer buffer(4);
  buffer.addValue(value(1));
  buffer.addEvent(event(2));
  buffer.addValue(value(3));
  buffer.addValue(value(4));
  EXPECT_TRUE(buffer.gap().empty());
  // Full: each new row pushes out the oldest value row, also an event.
  buffer.addValue(value(5));
  buffer.addEvent(event(6));
  EXPECT_EQ(eventTimes(buffer), (std::vector<std::int64_t>{2, 6}));
  EXPECT_EQ(valueTimes(buffer), (std::vector<std::int64_t>{4, 5}));
  buffer.addEvent(event(7));
  buffer.addEvent(event(8));
  EXPECT_EQ(eventTimes(buffer), (std::vector<std::int64_t>{2, 6, 7, 8}));
  EXPECT_TRUE(buffer.values().empty());
  // Full of events: a value row that comes goes at once; an event pushes out
  // the oldest event.
  buffer.addValue(value(9));
  buffer.addEvent(event(10));
  EXPECT_EQ(eventTimes(buffer), (std::vector<std::int64_t>{6, 7, 8, 10}));
  EXPECT_TRUE(buffer.values().empty());

  const Gap& gap = buffer.gap();
  EXPECT_EQ(gap.values.count, 5u);  // 1, 3, 4, 5 pushed out, 9 turned away
  EXPECT_EQ(gap.values.firstMs, 1);
  EXPECT_EQ(gap.values.lastMs, 9);
  EXPECT_EQ(gap.events.count, 1u);
  EXPECT_EQ(gap.events.firstMs, 2);
  EXPECT_EQ(gap.events.lastMs, 2);
}

TEST(RowBuffer, CountsEveryDropBeyondTheGapTaken) {
  RowBuffer buffer(1);
  buffer.addEvent(event(1));
  buffer.addEvent(event(2));
  buffer.clearGap();
  buffer.addEvent(event(3));
  EXPECT_EQ(buffer.gap().events.count, 1u);
  EXPECT_EQ(buffer.gap().events.firstMs, 2);
  EXPECT_EQ(buffer.droppedInAll().events, 2u);
  EXPECT_EQ(buffer.droppedInAll().values, 0u);
  EXPECT_EQ(eventTimes(buffer), (std::vector<std::int64_t>{3}));
}

}  // namespace
}  // namespace rocof
