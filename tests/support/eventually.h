#pragma once

#include <chrono>
#include <thread>

namespace rocof::testing {

// How long a test waits for what another thread, the kernel or a server
// brings about, and how long it pauses between looks. The wait is counted in
// pauses, so a busy machine that oversleeps waits longer, never shorter.
struct Patience {
  std::chrono::milliseconds limit{5000};
  std::chrono::milliseconds pause{2};
};

// Whether `condition` comes to hold: it is looked at until it does or the
// patience runs out, and once more at the end.
template <typename Condition>
bool eventually(Condition condition, Patience patience = {}) {
  const long long looks = patience.limit / patience.pause;
  for (long long look = 0; look < looks; ++look) {
    if (condition()) return true;
    std::this_thread::sleep_for(patience.pause);
  }
  return condition();
}

}  // namespace rocof::testing
