#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "common/break_request.h"

namespace rocof {

// Takes the signals that matter to the viewer on a thread of its own, so
// that no work happens in a signal handler. Ctrl+C (SIGINT) presses the
// break key; a press that no text item has taken within `breakGrace` (the
// line is silent, or brings no report) asks for the end at once. SIGTERM,
// SIGHUP, SIGQUIT, SIGUSR1 and SIGUSR2 ask for the end at once. SIGWINCH
// runs `resized`, SIGCONT (the viewer was stopped from outside and goes on)
// runs `continued`. The terminal going away for good (its descriptor hangs
// up) asks for the end at once as well. After each, `wake` rouses the
// viewer's thread if it waits for serial input.
//
// The watcher is stopped by its own means, not by a signal: no signal that
// anyone can send ends it and leaves the others blocked.
// Threads: its actions run on the watcher's own thread, so each must be safe to
// call from there.
class SignalWatcher {
 public:
  static constexpr std::chrono::milliseconds DefaultBreakGrace{500};

  struct Actions {
    std::function<void()> resized;
    std::function<void()> continued;
    std::function<void()> wake;
  };

  // Blocks the watched signals in the calling thread, and so in every thread
  // it starts later; call it before any other thread exists. Also keeps
  // Ctrl+Z (SIGTSTP) from doing anything and ignores SIGPIPE, so that a
  // write to a reader that went away fails instead of killing the viewer.
  // A viewer outside its terminal's foreground process group (run by
  // timeout, or in the background of a shell with job control) is not
  // stopped by SIGTTOU or SIGTTIN at its first change of the terminal's
  // modes: it draws its screen all the same and ends when told to.
  static void blockWatchedSignals();

  // `terminalFd` is the descriptor the picture is drawn on (-1: none).
  SignalWatcher(BreakRequest& breakRequest, Actions actions, int terminalFd = -1,
                std::chrono::milliseconds breakGrace = DefaultBreakGrace);
  ~SignalWatcher();
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

 private:
  void watch();
  // Acts on one signal.
  void handle(int signal, std::chrono::steady_clock::time_point& breakDeadline);
  void run(const std::function<void()>& action) {
    if (action) action();
  }

  BreakRequest& breakRequest_;
  Actions actions_;
  int terminalFd_;
  std::chrono::milliseconds breakGrace_;
  int signalFd_ = -1;
  int stopFd_ = -1;
  std::thread thread_;
};

}  // namespace rocof
