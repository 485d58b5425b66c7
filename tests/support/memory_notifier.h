#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/service_notifier.h"

namespace rocof::testing {

// Keeps every message for the service manager, and the thread that sent it.
class MemoryNotifier final : public ServiceNotifier {
 public:
  bool notify(const Text& message) override {
    std::lock_guard lock(mutex_);
    messages_.push_back(message);
    senders_.push_back(std::this_thread::get_id());
    return true;
  }
  std::vector<std::string> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::vector<std::thread::id> senders() const {
    std::lock_guard lock(mutex_);
    return senders_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
  std::vector<std::thread::id> senders_;
};

}  // namespace rocof::testing
