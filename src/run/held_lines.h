#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace rocof {

// Lines that another thread says while the screen is shown, kept until the
// screen is given back: the first `most` of them, the rest counted. Safe to
// hold from any thread; each call takes the lock for a moment.
class HeldLines {
 public:
  explicit HeldLines(std::size_t most) : most_(most) {}

  void hold(const std::string& line) {
    const std::lock_guard lock(mutex_);
    if (lines_.size() < most_) {
      lines_.push_back(line);
    } else {
      ++dropped_;
    }
  }
  // The lines kept so far, and a last one that counts those not kept.
  [[nodiscard]] std::vector<std::string> take() {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> lines = std::exchange(lines_, {});
    if (dropped_ > 0) {
      lines.push_back(std::to_string(dropped_) + " more lines like these were not kept");
      dropped_ = 0;
    }
    return lines;
  }

 private:
  std::size_t most_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::size_t dropped_ = 0;
};

}  // namespace rocof
