#include "publish/repeat_limit.h"

namespace rocof {

bool RepeatLimit::allows(const std::string& line, std::int64_t nowMs) {
  // Lines said more than a minute ago are forgotten, so that the map keeps
  // to the lines of the last minute.
  for (auto it = lastSaid_.begin(); it != lastSaid_.end();) {
    it = nowMs - it->second >= QuietMs ? lastSaid_.erase(it) : std::next(it);
  }
  const auto [it, inserted] = lastSaid_.try_emplace(line, nowMs);
  return inserted;
}

}  // namespace rocof
