#pragma once

#include <pthread.h>

#include <functional>
#include <thread>

#include "screen/break_request.h"

namespace rocof {

class NcursesTerminal;

// Takes the signals that matter to the viewer on a thread of its own, so
// that no work happens in a signal handler: Ctrl+C (SIGINT) presses the break
// key, SIGTERM and SIGHUP ask for the end at once, SIGWINCH tells the
// terminal that its size changed. After each, `wake` rouses the viewer's
// thread if it waits for serial input.
class SignalWatcher {
 public:
  // Blocks the watched signals in the calling thread, and so in every thread
  // it starts later; call it before any other thread exists. Also keeps
  // Ctrl+\ and Ctrl+Z from doing anything.
  static void blockWatchedSignals();

  SignalWatcher(BreakRequest& breakRequest, NcursesTerminal* terminal, std::function<void()> wake);
  ~SignalWatcher();
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

 private:
  void watch();

  BreakRequest& breakRequest_;
  NcursesTerminal* terminal_;
  std::function<void()> wake_;
  std::thread thread_;
};

}  // namespace rocof
