#pragma once

#include <chrono>
#include <optional>

#include "publish/steady_time.h"

namespace rocof {

// When the cursor file is written: once it moved, at most once every 250 ms
// while events are acknowledged, and at the end whatever moved since.
class CursorCadence {
 public:
  static constexpr std::chrono::milliseconds Every{250};

  // The broker acknowledged more events, or the cursor went back.
  void moved() { moved_ = true; }
  // Whether it moved since it was last written.
  [[nodiscard]] bool unwritten() const { return moved_; }
  // Whether to write it at `now` (`atEnd`: the run ends); when it is, the
  // write counts as made.
  [[nodiscard]] bool due(SteadyTime now, bool atEnd);

 private:
  bool moved_ = false;
  std::optional<SteadyTime> written_;
};

}  // namespace rocof
