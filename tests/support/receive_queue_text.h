#pragma once

#include <string>

#include "link/receive_queue.h"

namespace rocof::testing {

// Takes every character the queue holds, in order, as text.
inline std::string take(ReceiveQueue& queue) {
  std::string taken;
  while (queue.count() > 0) taken.push_back(static_cast<char>(queue.takeCharacter()));
  return taken;
}

}  // namespace rocof::testing
