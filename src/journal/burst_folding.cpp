#include "journal/burst_folding.h"

#include <algorithm>

namespace rocof {

bool BurstFolding::over(std::int64_t nowMs) const {
  return open_ && (nowMs - open_->lastMs >= quietMs_ || nowMs - open_->firstMs >= longestMs_);
}

std::optional<Burst> BurstFolding::note(std::int64_t unixMs, bool clockSynchronized) {
  std::optional<Burst> ended;
  if (over(unixMs)) ended = close();
  if (open_) {
    ++open_->count;
    open_->lastMs = std::max(open_->lastMs, unixMs);
  } else {
    open_ = Burst{unixMs, unixMs, 1, clockSynchronized};
  }
  return ended;
}

std::optional<Burst> BurstFolding::closeIfOver(std::int64_t nowMs) {
  if (!over(nowMs)) return std::nullopt;
  return close();
}

std::optional<Burst> BurstFolding::close() {
  std::optional<Burst> closed = open_;
  open_.reset();
  return closed;
}

std::optional<std::int64_t> BurstFolding::deadline() const {
  if (!open_) return std::nullopt;
  return std::min(open_->lastMs + quietMs_, open_->firstMs + longestMs_);
}

}  // namespace rocof
