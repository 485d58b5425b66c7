#include "platform/signal_watcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>

#include "support/eventually.h"

namespace rocof {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// Real signals sent to the test's own process, taken by a real watcher.
class SignalWatcherTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SignalWatcher::blockWatchedSignals(); }

  SignalWatcher::Actions actions() {
    return {.resized = [this] { ++resizes; },
            .continued = [this] { ++continues; },
            .wake = [this] { ++wakes; }};
  }

  // Waits up to five seconds for `condition`.
  static bool eventually(const std::function<bool()>& condition) {
    return testing::eventually(condition, {milliseconds(5000), milliseconds(1)});
  }

  static void send(int signal) { ASSERT_EQ(kill(getpid(), signal), 0); }

  BreakRequest request;
  std::atomic<int> resizes{0};
  std::atomic<int> continues{0};
  std::atomic<int> wakes{0};
};

TEST_F(SignalWatcherTest, EndSignalsAskForTheEndAtOnceAndTheWatcherGoesOn) {
  for (const int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2}) {
    BreakRequest fresh;
    resizes = 0;
    SignalWatcher watcher(fresh, actions());
    send(signal);
    EXPECT_TRUE(eventually([&] { return fresh.endNowRequested(); })) << strsignal(signal);
    // Still watching: no signal stops the watcher.
    send(SIGWINCH);
    EXPECT_TRUE(eventually([&] { return resizes == 1; })) << strsignal(signal);
  }
  // The watcher wakes the run after it has handed the resize on.
  EXPECT_TRUE(eventually([&] { return wakes >= 10; })) << wakes << " wakes";
}

TEST_F(SignalWatcherTest, AnUntakenCtrlCEndsTheRunAfterTheGrace) {
  const milliseconds grace(1000);
  SignalWatcher watcher(request, actions(), -1, grace);
  const auto pressed = SteadyClock::now();
  send(SIGINT);
  ASSERT_TRUE(eventually([&] { return request.pending(); }));
  // An end seen before the grace is over is too early; a busy machine may
  // look only after it.
  const bool ended = request.endNowRequested();
  const auto looked = SteadyClock::now();
  EXPECT_TRUE(!ended || looked - pressed >= grace) << "the end came before the grace";
  ASSERT_TRUE(eventually([&] { return request.endNowRequested(); }));
  EXPECT_GE(SteadyClock::now() - pressed, grace);
}

TEST_F(SignalWatcherTest, ACtrlCTakenByATextItemIsNotTurnedIntoAnEnd) {
  SignalWatcher watcher(request, actions(), -1, milliseconds(1000));
  send(SIGINT);
  ASSERT_TRUE(eventually([&] { return request.pending(); }));
  EXPECT_TRUE(request.take());  // a report's first text item
  // The press woke the run once; the end of the grace wakes it again.
  ASSERT_TRUE(eventually([&] { return wakes == 2; })) << wakes << " wakes";
  EXPECT_FALSE(request.endNowRequested());
}

TEST_F(SignalWatcherTest, ASecondCtrlCEndsTheRunWithoutWaitingForTheGrace) {
  SignalWatcher watcher(request, actions(), -1, std::chrono::hours(1));
  send(SIGINT);
  ASSERT_TRUE(eventually([&] { return request.pending(); }));
  send(SIGINT);
  EXPECT_TRUE(eventually([&] { return request.endNowRequested(); }));
}

TEST_F(SignalWatcherTest, ContinuingAfterAStopAndAResizeAreHandedOn) {
  SignalWatcher watcher(request, actions());
  send(SIGCONT);
  EXPECT_TRUE(eventually([&] { return continues == 1; }));
  send(SIGWINCH);
  EXPECT_TRUE(eventually([&] { return resizes == 1; }));
  EXPECT_FALSE(request.pending());
  EXPECT_FALSE(request.endNowRequested());
}

TEST_F(SignalWatcherTest, TheTerminalHangingUpEndsTheRun) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  // Two resizes, each handed on before the next is sent: the look that took
  // the first has also seen the terminal once the second is handed on.
  const auto resizedTwice = [&] {
    for (int i = 0; i < 2; ++i) {
      const int before = resizes;
      send(SIGWINCH);
      if (!eventually([&] { return resizes > before; })) return false;
    }
    return true;
  };
  {
    SignalWatcher watcher(request, actions(), terminal);
    ASSERT_TRUE(resizedTwice());
    EXPECT_FALSE(request.endNowRequested()) << "a terminal that is there ends nothing";
    close(master);  // the window is closed
    EXPECT_TRUE(eventually([&] { return request.endNowRequested(); }));
    // The watcher asks for the end, then wakes the run: one wake more than
    // the resizes brought.
    EXPECT_TRUE(eventually([&] { return wakes > resizes; }));
    ASSERT_TRUE(resizedTwice());
  }  // the watcher's thread has ended: every wake it made is counted
  EXPECT_EQ(wakes, resizes + 1) << "the hang-up is acted on once";
  close(terminal);
}

TEST_F(SignalWatcherTest, SigpipeIsIgnoredAndTheWatcherStopsOfItsOwnAccord) {
  struct sigaction action {};
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &action), 0);
  EXPECT_EQ(action.sa_handler, SIG_IGN);
  send(SIGPIPE);  // the test goes on
  for (int i = 0; i < 50; ++i) {
    SignalWatcher watcher(request, actions());
  }
  EXPECT_FALSE(request.endNowRequested());
}

}  // namespace
}  // namespace rocof
