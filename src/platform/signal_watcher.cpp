#include "platform/signal_watcher.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace rocof {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Signals that end the run at once, in order.
constexpr int EndSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2};

sigset_t watchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : EndSignals) sigaddset(&set, signal);
  for (int signal : {SIGINT, SIGWINCH, SIGCONT}) sigaddset(&set, signal);
  return set;
}

void ignoreSignal(int signal) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(signal, &ignore, nullptr);
}

int pollTimeout(SteadyClock::time_point deadline) {
  if (deadline == SteadyClock::time_point::max()) return -1;
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

}  // namespace

void SignalWatcher::blockWatchedSignals() {
  const sigset_t set = watchedSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  ignoreSignal(SIGTSTP);
  ignoreSignal(SIGTTOU);
  ignoreSignal(SIGTTIN);
  ignoreSignal(SIGPIPE);
}

SignalWatcher::SignalWatcher(BreakRequest& breakRequest, Actions actions, int terminalFd,
                             std::chrono::milliseconds breakGrace)
    : breakRequest_(breakRequest),
      actions_(std::move(actions)),
      terminalFd_(terminalFd),
      breakGrace_(breakGrace) {
  const sigset_t set = watchedSignals();
  signalFd_ = signalfd(-1, &set, SFD_CLOEXEC);
  stopFd_ = eventfd(0, EFD_CLOEXEC);
  if (signalFd_ < 0 || stopFd_ < 0) {
    const int error = errno;
    if (signalFd_ >= 0) ::close(signalFd_);
    if (stopFd_ >= 0) ::close(stopFd_);
    throw std::system_error(error, std::generic_category(), "cannot watch signals");
  }
  thread_ = std::thread([this] { watch(); });
}

SignalWatcher::~SignalWatcher() {
  const std::uint64_t one = 1;
  (void)!::write(stopFd_, &one, sizeof one);
  thread_.join();
  ::close(signalFd_);
  ::close(stopFd_);
}

void SignalWatcher::watch() {
  // Named so that top, ps and the benchmarks tell the threads apart.
  ::pthread_setname_np(::pthread_self(), "signal watcher");
  auto breakDeadline = SteadyClock::time_point::max();
  bool watchTerminal = terminalFd_ >= 0;
  for (;;) {
    // The terminal is polled for nothing but its hang-up, which poll always
    // reports.
    pollfd entries[3] = {{stopFd_, POLLIN, 0}, {signalFd_, POLLIN, 0}, {terminalFd_, 0, 0}};
    const nfds_t count = watchTerminal ? 3 : 2;
    const int ready = ::poll(entries, count, pollTimeout(breakDeadline));
    if (ready < 0 && errno != EINTR) return;
    if ((entries[0].revents & POLLIN) != 0) return;
    if ((entries[1].revents & POLLIN) != 0) {
      signalfd_siginfo info{};
      if (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        handle(static_cast<int>(info.ssi_signo), breakDeadline);
      }
    }
    if (watchTerminal && (entries[2].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      // Every write to it would fail from now on: end in order.
      watchTerminal = false;
      breakRequest_.requestEnd();
      run(actions_.wake);
    }
    if (breakDeadline != SteadyClock::time_point::max() && SteadyClock::now() >= breakDeadline) {
      breakDeadline = SteadyClock::time_point::max();
      breakRequest_.endIfPending();
      run(actions_.wake);
    }
  }
}

void SignalWatcher::handle(int signal, SteadyClock::time_point& breakDeadline) {
  switch (signal) {
    case SIGINT: {
      const bool firstPress = !breakRequest_.pending();
      breakRequest_.press();
      if (firstPress) breakDeadline = SteadyClock::now() + breakGrace_;
      break;
    }
    case SIGWINCH:
      run(actions_.resized);
      break;
    case SIGCONT:
      run(actions_.continued);
      break;
    default:
      breakRequest_.requestEnd();
      break;
  }
  run(actions_.wake);
}

}  // namespace rocof
