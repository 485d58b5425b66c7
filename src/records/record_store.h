#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "common/result.h"
#include "records/disturbance_record.h"
#include "records/record_files.h"
#include "records/record_text.h"

namespace rocof {

// What the records of a run came to.
struct RecordLosses {
  std::size_t lost = 0;              // records not written
  std::vector<std::string> reasons;  // the distinct failures, oldest first
  bool stuck = false;                // the disk did not finish in time
  bool any() const { return lost > 0 || stuck; }
};

// "2 records were lost (No space left on device)".
std::string describeRecordLosses(const RecordLosses& losses);

// Writes the records a run closes on a thread of its own: the program's
// thread hands a record over and goes on. At most `longestQueue` records
// wait; one more is lost and counted.
// Threads: opened() and post() are for one thread (the program's) and take the
// store's lock for a moment; finish() ends the writer.
class RecordStore {
 public:
  RecordStore(RecordFiles& files, RecordSource source, std::size_t longestQueue = 16);
  ~RecordStore();
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // Prepares the folder and starts the writer. Gives the names of records
  // that an earlier run left unwritten, or why the folder cannot be used.
  [[nodiscard]] Result<std::vector<std::string>> open();
  // A record was opened: its mark is made on the writer's thread.
  void opened(const Text& name);
  // A record is complete: it is written on the writer's thread.
  void post(DisturbanceRecord record);
  // Writes what waits, within `longest`, stops the writer and says what
  // could not be kept. When the disk does not finish in time the report
  // says so (`stuck`); the writer is then still blocked in the operating
  // system, and the process should end without waiting for it (destroying
  // the store waits).
  RecordLosses finish(std::chrono::milliseconds longest = std::chrono::seconds(10));

 private:
  using Job = std::variant<Text, DisturbanceRecord>;  // a mark, or a record
  void writerLoop();
  void lose(const std::string& reason);

  RecordFiles& files_;
  RecordSource source_;
  std::size_t longestQueue_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;
  bool busy_ = false;
  bool busyRecord_ = false;  // what the writer works on is a record
  bool stopping_ = false;
  bool running_ = false;
  RecordLosses losses_;
  std::thread writer_;
};

}  // namespace rocof
