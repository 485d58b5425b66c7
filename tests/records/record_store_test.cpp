// The records' writer: what it stores, and what it loses and says.

#include "records/record_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>

#include "support/memory_record_files.h"

namespace rocof {
namespace {

using ::testing::ElementsAre;
using testing::MemoryRecordFiles;
using ::testing::Pair;

DisturbanceRecord recordAt(std::int64_t unixMs) {
  DisturbanceRecord record;
  record.name = recordName(unixMs, RecordTrigger::Rocof);
  record.triggerUnixMs = unixMs;
  record.samples.push_back({unixMs, {50, 8, 0, 0.5f, 0.8f, 0.8f}, false, true});
  return record;
}

TEST(RecordStore, WritesEachRecordsTwoFilesAndTakesItsMarkAway) {
  MemoryRecordFiles files;
  files.leftOpen = {"19940621T140327.500Z-vector"};
  RecordStore store(files, {"feeder-7", "rocof-viewer 9.9"});
  const Result<std::vector<std::string>> unfinished = store.open();
  ASSERT_EQ(unfinished.problem(), "");
  EXPECT_THAT(unfinished.value(), ElementsAre("19940621T140327.500Z-vector"));
  store.opened("20261226T071157.696Z-rocof");
  store.post(recordAt(1798269117696));
  EXPECT_FALSE(store.finish().any());
  EXPECT_TRUE(files.open.empty());
  ASSERT_EQ(files.stored.size(), 2u);
  EXPECT_THAT(files.stored["20261226T071157.696Z-rocof.cfg"],
              ::testing::StartsWith("feeder-7,rocof-viewer 9.9,2013\r\n"));
  EXPECT_EQ(files.stored["20261226T071157.696Z-rocof.dat"], "1,0,50000,800,0,10,16,16,0,1\r\n");
}

TEST(RecordStore, AFailedWriteAndAFullQueueAreCountedWithTheirReasons) {
  MemoryRecordFiles files;
  files.storeProblem = "cannot write 20261226T071157.696Z-rocof.dat: No space left on device";
  RecordStore store(files, {"r", "d"}, 2);
  ASSERT_EQ(store.open().problem(), "");
  // The writer is held while the records pile up.
  std::unique_lock hold(files.mutex);
  for (int i = 0; i < 5; ++i) store.post(recordAt(1798269117696 + i));
  hold.unlock();
  const RecordLosses losses = store.finish();
  EXPECT_EQ(losses.lost, 5u);
  EXPECT_FALSE(losses.stuck);
  EXPECT_EQ(describeRecordLosses(losses),
            "5 records were lost (too many records waited to be written; cannot write "
            "20261226T071157.696Z-rocof.dat: No space left on device)");
  EXPECT_TRUE(files.stored.empty());
}

TEST(RecordStore, ADiskThatDoesNotAnswerIsToldAsStuck) {
  MemoryRecordFiles files;
  RecordStore store(files, {"r", "d"});
  ASSERT_EQ(store.open().problem(), "");
  std::unique_lock hold(files.mutex);
  store.post(recordAt(1798269117696));
  const RecordLosses losses = store.finish(std::chrono::milliseconds(50));
  EXPECT_TRUE(losses.stuck);
  EXPECT_EQ(losses.lost, 1u);
  EXPECT_EQ(describeRecordLosses(losses),
            "1 record was lost, the disk did not finish writing in time");
  hold.unlock();
}

TEST(RecordStore, AFolderThatCannotBePreparedIsRefused) {
  MemoryRecordFiles files;
  files.prepareProblem = "cannot make the records folder x/records: Permission denied";
  RecordStore store(files, {"r", "d"});
  EXPECT_EQ(store.open().problem(), files.prepareProblem);
  store.post(recordAt(1));
  EXPECT_EQ(store.finish().lost, 1u);
}

}  // namespace
}  // namespace rocof
