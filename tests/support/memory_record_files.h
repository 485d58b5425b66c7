#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "records/record_files.h"

namespace rocof::testing {

// A records folder in memory: the files stored, the records marked open,
// and a failure to give when asked.
class MemoryRecordFiles final : public RecordFiles {
 public:
  std::string prepare(std::vector<std::string>& unfinished) override {
    const std::lock_guard lock(mutex);
    unfinished.assign(leftOpen.begin(), leftOpen.end());
    leftOpen.clear();
    return prepareProblem;
  }
  std::string markOpen(const std::string& record) override {
    const std::lock_guard lock(mutex);
    open.insert(record);
    return {};
  }
  std::string store(const std::string& record, const std::vector<File>& files) override {
    const std::lock_guard lock(mutex);
    if (!storeProblem.empty()) return storeProblem;
    for (const File& file : files) stored[file.name] = std::string(file.text);
    open.erase(record);
    return {};
  }

  std::mutex mutex;
  std::set<std::string> leftOpen;  // what `prepare` finds
  std::set<std::string> open;
  std::map<std::string, std::string> stored;
  std::string prepareProblem;
  std::string storeProblem;
};

}  // namespace rocof::testing
