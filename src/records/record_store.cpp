#include "records/record_store.h"

#include <algorithm>
#include <utility>

namespace rocof {

std::string describeRecordLosses(const RecordLosses& losses) {
  std::string text =
      std::to_string(losses.lost) + (losses.lost == 1 ? " record was lost" : " records were lost");
  if (losses.stuck) text += ", the disk did not finish writing in time";
  if (!losses.reasons.empty()) {
    text += " (";
    for (std::size_t i = 0; i < losses.reasons.size(); ++i) {
      if (i > 0) text += "; ";
      text += losses.reasons[i];
    }
    text += ")";
  }
  return text;
}

RecordStore::RecordStore(RecordFiles& files, RecordSource source, std::size_t longestQueue)
    : files_(files), source_(std::move(source)), longestQueue_(longestQueue) {}

RecordStore::~RecordStore() {
  if (running_) finish();
  if (writer_.joinable()) writer_.join();
}

Result<std::vector<std::string>> RecordStore::open() {
  std::vector<std::string> unfinished;
  if (std::string problem = files_.prepare(unfinished); !problem.empty()) {
    return Result<std::vector<std::string>>::failure(problem);
  }
  running_ = true;
  writer_ = std::thread([this] { writerLoop(); });
  return unfinished;
}

void RecordStore::opened(const Text& name) {
  {
    const std::lock_guard lock(mutex_);
    if (!running_ || stopping_) return;
    jobs_.emplace_back(name);
  }
  wake_.notify_one();
}

void RecordStore::post(DisturbanceRecord record) {
  {
    const std::lock_guard lock(mutex_);
    if (!running_ || stopping_) {
      lose("the records' writer had stopped");
      return;
    }
    const auto waiting = static_cast<std::size_t>(
        std::count_if(jobs_.begin(), jobs_.end(), [](const Job& job) { return job.index() == 1; }));
    if (waiting >= longestQueue_) {
      lose("too many records waited to be written");
      return;
    }
    jobs_.emplace_back(std::move(record));
  }
  wake_.notify_one();
}

void RecordStore::lose(const std::string& reason) {
  ++losses_.lost;
  if (std::find(losses_.reasons.begin(), losses_.reasons.end(), reason) == losses_.reasons.end()) {
    losses_.reasons.push_back(reason);
  }
}

void RecordStore::writerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) break;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    busyRecord_ = job.index() == 1;
    lock.unlock();
    std::string problem;
    if (const Text* mark = std::get_if<Text>(&job)) {
      // A mark that cannot be made costs only the trace of a stopped run.
      (void)files_.markOpen(*mark);
    } else {
      const auto& record = std::get<DisturbanceRecord>(job);
      const Text data = dataText(record);
      const Text configuration = configurationText(record, source_);
      problem =
          files_.store(record.name, {{record.name + Text(DataExtension), data},
                                     {record.name + Text(ConfigurationExtension), configuration}});
    }
    lock.lock();
    busy_ = false;
    if (!problem.empty()) lose(problem);
    idle_.notify_all();
  }
}

RecordLosses RecordStore::finish(std::chrono::milliseconds longest) {
  std::unique_lock lock(mutex_);
  if (!running_) return losses_;
  stopping_ = true;
  wake_.notify_one();
  const bool done = idle_.wait_for(lock, longest, [this] { return jobs_.empty() && !busy_; });
  running_ = false;
  if (!done) {
    losses_.stuck = true;
    for (const Job& job : jobs_) {
      if (job.index() == 1) ++losses_.lost;
    }
    if (busy_ && busyRecord_) ++losses_.lost;
    jobs_.clear();
    return losses_;
  }
  lock.unlock();
  writer_.join();
  return losses_;
}

}  // namespace rocof
