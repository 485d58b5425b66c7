#include "platform/signal_watcher.h"

#include <signal.h>

#include "platform/ncurses_terminal.h"

namespace rocof {
namespace {

// SIGUSR1 is only ever sent by the watcher's owner, to stop it.
constexpr int StopSignal = SIGUSR1;

sigset_t watchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, StopSignal}) sigaddset(&set, signal);
  return set;
}

}  // namespace

void SignalWatcher::blockWatchedSignals() {
  const sigset_t set = watchedSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGQUIT, &ignore, nullptr);
  sigaction(SIGTSTP, &ignore, nullptr);
}

SignalWatcher::SignalWatcher(BreakRequest& breakRequest, NcursesTerminal* terminal,
                             std::function<void()> wake)
    : breakRequest_(breakRequest), terminal_(terminal), wake_(std::move(wake)) {
  thread_ = std::thread([this] { watch(); });
}

SignalWatcher::~SignalWatcher() {
  pthread_kill(thread_.native_handle(), StopSignal);
  thread_.join();
}

void SignalWatcher::watch() {
  const sigset_t set = watchedSignals();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    switch (signal) {
      case SIGINT:
        breakRequest_.press();
        break;
      case SIGTERM:
      case SIGHUP:
        breakRequest_.requestEnd();
        break;
      case SIGWINCH:
        if (terminal_ != nullptr) terminal_->noteResize();
        break;
      default:
        return;  // the stop signal
    }
    wake_();
  }
}

}  // namespace rocof
