#include "publish/back_off.h"

#include <algorithm>

namespace rocof {

std::chrono::seconds BackOff::next() {
  const std::chrono::seconds pause = next_;
  next_ = std::min(next_ * 2, Longest);
  return pause;
}

}  // namespace rocof
