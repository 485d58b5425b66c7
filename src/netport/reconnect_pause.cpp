#include "netport/reconnect_pause.h"

#include <algorithm>

namespace rocof {

ReconnectPause::ReconnectPause(Duration first, Duration longest)
    : first_(first), longest_(std::max(first, longest)), coming_(first) {}

ReconnectPause::Duration ReconnectPause::next() {
  const Duration pause = coming_;
  coming_ = std::min(coming_ * 2, longest_);
  return pause;
}

void ReconnectPause::connectionEnded(Duration stood) {
  if (stood >= first_) coming_ = first_;
}

}  // namespace rocof
