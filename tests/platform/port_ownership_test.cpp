// The port is nobody else's terminal, gets its settings back, and a refused
// open says why.

#include <grp.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "link/receive_queue.h"
#include "platform/device_access.h"
#include "platform/linux_serial_device.h"
#include "support/device_link.h"
#include "support/eventually.h"
#include "support/pty_port.h"
#include "support/viewer_line_settings.h"

namespace rocof {
namespace {

using namespace std::chrono_literals;

using testing::DeviceLink;
using testing::eventually;
using testing::PtyPort;
using testing::viewerSettings;

// Up to a second for what the device or a new session brings about.
constexpr testing::Patience Prompt{1000ms, 5ms};

// Waits until the device has begun two more attempts to open the port again,
// so that one whole attempt came after the call, or until it has opened it.
bool triedAgain(const LinuxSerialDevice& device) {
  const int from = device.reopenAttempts();
  return eventually([&] { return device.reopenAttempts() >= from + 2 || device.reopenCount() > 0; },
                    Prompt);
}

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b);
}

// A terminal with a session on it: a child in a session of its own whose
// controlling terminal it is, as a shell in a terminal window.
struct SessionTerminal {
  SessionTerminal() {
    char name[256] = {};
    child = forkpty(&master, name, nullptr, nullptr);
    if (child == 0) {
      // It holds nothing of the test's own: a port the test closes hangs up.
      ::closefrom(3);
      ::pause();
      ::_exit(0);
    }
    path = name;
    // The child makes it its controlling terminal a moment after the fork.
    eventually([&] { return hasSession(); }, {2000ms, 5ms});
  }
  bool hasSession() const {
    std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string state;
    long parent = 0, group = 0, session = 0, terminal = 0;
    fields >> state >> parent >> group >> session >> terminal;
    return terminal != 0;
  }
  ~SessionTerminal() {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(master);
  }
  int master = -1;
  pid_t child = -1;
  std::string path;
};

TEST(PortOwnership, AnotherSessionsTerminalIsRefusedAndLeftAsItWas) {
  SessionTerminal terminal;
  termios before{};
  ASSERT_TRUE(eventually([&] { return ::tcgetattr(terminal.master, &before) == 0; }, Prompt));
  ReceiveQueue queue;
  LinuxSerialDevice device({{1, terminal.path}});
  EXPECT_EQ(device.attach(1, queue), AttachOutcome::Busy);
  EXPECT_NE(
      device.attachFailure().find("another session (process " + std::to_string(terminal.child)),
      std::string::npos)
      << device.attachFailure();
  termios after{};
  ::tcgetattr(terminal.master, &after);
  EXPECT_TRUE(sameSettings(before, after));
}

TEST(PortOwnership, TheViewersOwnTerminalIsRefusedByAnyName) {
  // A child on a terminal of its own tries its terminal under three names.
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    const char* own = ttyname(STDIN_FILENO);
    int refused = 0;
    for (const std::string& name :
         {std::string("/dev/tty"), std::string(own ? own : ""), std::string("/proc/self/fd/0")}) {
      ReceiveQueue queue;
      LinuxSerialDevice device({{1, name}});
      if (device.attach(1, queue) == AttachOutcome::Busy &&
          device.attachFailure().find("the terminal the viewer itself runs on") !=
              std::string::npos) {
        ++refused;
      }
    }
    termios line{};
    ::tcgetattr(STDIN_FILENO, &line);
    ::_exit(refused == 3 && (line.c_lflag & ICANON) != 0 ? 0 : 1);
  }
  // The reader ends when the child is gone: the terminal hangs up.
  std::thread reader([&] {
    char buffer[256];
    while (::read(master, buffer, sizeof buffer) > 0) {
    }
  });
  int status = 0;
  ::waitpid(child, &status, 0);
  reader.join();
  ::close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(PortOwnership, APseudoTerminalNamedByItsOwnPathIsGoneForGoodOnceItHungUp) {
  auto port = std::make_unique<PtyPort>();
  const std::string path = port->path;
  ReceiveQueue queue;
  LinuxSerialDevice device({{1, path}}, 5ms);
  ASSERT_EQ(device.attach(1, queue), AttachOutcome::Attached);
  device.program(viewerSettings());
  port.reset();  // hung up
  ASSERT_TRUE(eventually([&] { return device.lostForGood(); }, Prompt));
  // The next pseudo-terminals take the number back, as a terminal window would.
  std::vector<std::unique_ptr<PtyPort>> others;
  for (int i = 0; i < 8 && (others.empty() || others.back()->path != path); ++i) {
    others.push_back(std::make_unique<PtyPort>());
  }
  EXPECT_TRUE(triedAgain(device));
  EXPECT_EQ(device.reopenCount(), 0);
  for (const auto& other : others) {
    EXPECT_NE(other->settings().c_lflag & ICANON, 0u) << other->path << " was taken";
  }
  device.detach();
}

TEST(PortOwnership, ALinkThatComesBackToASessionsTerminalIsNotFollowed) {
  const DeviceLink link("owner");
  auto port = std::make_unique<PtyPort>();
  link.pointAt(port->path);
  ReceiveQueue queue;
  LinuxSerialDevice device({{1, link.path()}}, 5ms);
  ASSERT_EQ(device.attach(1, queue), AttachOutcome::Attached);
  device.program(viewerSettings());
  // The link names the session's terminal before the old port hangs up: a
  // dangling link to the old number could meanwhile name another program's
  // new pseudo-terminal, which the device would rightly take.
  SessionTerminal terminal;
  link.pointAt(terminal.path);
  port.reset();
  // Attempts are made only while the port is away: its loss was seen.
  EXPECT_TRUE(triedAgain(device));
  EXPECT_EQ(device.reopenCount(), 0);
  termios line{};
  ::tcgetattr(terminal.master, &line);
  EXPECT_NE(line.c_lflag & ICANON, 0u);
  device.detach();
}

TEST(PortOwnership, ThePortGetsBackTheSettingsItHadAtTheFirstOpenAlsoAfterAReconnect) {
  const DeviceLink link("settings");
  auto first = std::make_unique<PtyPort>();
  termios found = first->settings();
  cfsetispeed(&found, B38400);
  cfsetospeed(&found, B38400);
  found.c_lflag |= ECHO | ICANON;
  found.c_cc[VMIN] = 5;
  ASSERT_EQ(::tcsetattr(first->master, TCSANOW, &found), 0);
  found = first->settings();
  link.pointAt(first->path);

  for (const bool reconnect : {false, true}) {
    SCOPED_TRACE(reconnect ? "after a reconnect" : "the same device");
    auto port = std::make_unique<PtyPort>();
    ASSERT_EQ(::tcsetattr(port->master, TCSANOW, &found), 0);
    link.pointAt(port->path);
    ReceiveQueue queue;
    LinuxSerialDevice device({{1, link.path()}}, 5ms);
    ASSERT_EQ(device.attach(1, queue), AttachOutcome::Attached);
    device.program(viewerSettings());
    EXPECT_FALSE(sameSettings(port->settings(), found));
    if (reconnect) {
      // Comes back with other settings; the name leads to it before the old
      // one hangs up, never to the old one's number.
      auto next = std::make_unique<PtyPort>();
      link.pointAt(next->path);
      port = std::move(next);
      ASSERT_TRUE(eventually([&] { return device.reopenCount() == 1; }, Prompt));
    }
    device.detach();
    EXPECT_TRUE(sameSettings(port->settings(), found));
  }
}

TEST(PortOwnership, PermissionAdviceNamesOwnerGroupAndModeAndTheGroupOnlyWhenItWouldHelp) {
  struct Case {
    std::string what;
    DeviceAccess access;
    std::string advice;
  };
  const Case cases[] = {
      {"the owner's alone",
       {"root", "root", S_IFCHR | 0600, false, false},
       "permission denied (owner root, group root, mode crw-------: its group may not read "
       "and write it, so joining the group would not help)"},
      {"a group that may only read",
       {"root", "dialout", S_IFCHR | 0640, false, false},
       "permission denied (owner root, group dialout, mode crw-r-----: its group may not read "
       "and write it, so joining the group would not help)"},
      {"a group the user is not in",
       {"root", "dialout", S_IFCHR | 0660, false, false},
       "permission denied (owner root, group dialout, mode crw-rw----; add the user to group "
       "'dialout' and log in again)"},
      {"a group joined since the login",
       {"root", "dialout", S_IFCHR | 0660, false, true},
       "permission denied (owner root, group dialout, mode crw-rw----; the user joined group "
       "'dialout' after this login: log in again)"},
      {"a group the process has",
       {"root", "dialout", S_IFCHR | 0660, true, true},
       "permission denied (owner root, group dialout, mode crw-rw----)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(permissionAdvice(c.access), c.advice);
  }
}

TEST(PortOwnership, ARefusedOpenGivesTheAdviceOfTheRealDevice) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to become another user";
  PtyPort port;
  ASSERT_EQ(::chmod(port.path.c_str(), 0600), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setgroups(0, nullptr) != 0 || ::setuid(65534) != 0) {
      ::_exit(2);
    }
    ReceiveQueue queue;
    LinuxSerialDevice device({{1, port.path}});
    const bool refused = device.attach(1, queue) == AttachOutcome::Missing;
    const bool named =
        device.attachFailure().find("mode crw-------: its group may not") != std::string::npos;
    ::_exit(refused && named ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace rocof
