// The service manager's notifications over a real datagram socket, as
// systemd binds it, and the watchdog's interval from the environment.

#include "platform/systemd_notifier.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace rocof {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// An environment variable set (or unset) for the test's time.
class EnvironmentVariable {
 public:
  EnvironmentVariable(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) saved_ = old;
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ~EnvironmentVariable() {
    if (saved_) {
      ::setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

class SystemdNotifierTest : public ::testing::Test {
 protected:
  SystemdNotifierTest() {
    std::string pattern = (fs::temp_directory_path() / "rocof-notify-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
  }
  ~SystemdNotifierTest() override {
    if (listener >= 0) ::close(listener);
    fs::remove_all(folder);
  }
  // A datagram socket bound where NOTIFY_SOCKET will point.
  std::string listen() {
    const std::string path = (folder / "notify").string();
    listener = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return path;
  }
  std::string received() {
    char buffer[512];
    const ssize_t n = ::recv(listener, buffer, sizeof buffer, MSG_DONTWAIT);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }

  fs::path folder;
  int listener = -1;
};

TEST_F(SystemdNotifierTest, SendsNothingAndIsNoneWithoutNotifySocket) {
  EnvironmentVariable unset("NOTIFY_SOCKET", std::nullopt);
  EXPECT_EQ(SystemdNotifier::fromEnvironment(), nullptr);
}

TEST_F(SystemdNotifierTest, SendsEachMessageAsOneDatagram) {
  EnvironmentVariable socket("NOTIFY_SOCKET", listen());
  const auto notifier = SystemdNotifier::fromEnvironment();
  ASSERT_NE(notifier, nullptr);
  EXPECT_EQ(notifier->check().text(), "");
  EXPECT_EQ(received(), "STATUS=starting");
  EXPECT_TRUE(notifier->notify("READY=1\nSTATUS=port /dev/ttyUSB0 open"));
  EXPECT_EQ(received(), "READY=1\nSTATUS=port /dev/ttyUSB0 open");
}

TEST_F(SystemdNotifierTest, SaysOnceWhyASocketCannotBeTold) {
  const std::string regularFile = (folder / "not-a-socket").string();
  std::fclose(std::fopen(regularFile.c_str(), "w"));
  listen();
  ::close(listener);  // bound, and nobody reads: refused
  listener = -1;
  struct Case {
    std::string socket;
    std::string reason;
  };
  for (const Case& c : {Case{(folder / "missing").string(), "No such file or directory"},
                        Case{regularFile, "Connection refused"},
                        Case{(folder / "notify").string(), "Connection refused"}}) {
    EnvironmentVariable socket("NOTIFY_SOCKET", c.socket);
    const auto notifier = SystemdNotifier::fromEnvironment();
    ASSERT_NE(notifier, nullptr);
    const std::string problem = notifier->check().text();
    EXPECT_THAT(problem, HasSubstr("NOTIFY_SOCKET=" + c.socket + ": "));
    EXPECT_THAT(problem, HasSubstr(c.reason));
    EXPECT_THAT(problem, HasSubstr("the run goes on"));
    EXPECT_FALSE(notifier->notify("WATCHDOG=1"));
  }
}

TEST(SystemdWatchdog, TakesTheIntervalMeantForThisProcess) {
  const std::string self = std::to_string(::getpid());
  struct Case {
    std::optional<std::string> usec;
    std::optional<std::string> pid;
    std::optional<std::chrono::microseconds> interval;
    bool problem;
  };
  for (const Case& c : {Case{std::nullopt, std::nullopt, std::nullopt, false},
                        Case{"2000000", self, 2s, false}, Case{"2000000", std::nullopt, 2s, false},
                        Case{"2000000", "1", std::nullopt, false},  // another process's
                        Case{"soon", self, std::nullopt, true}}) {
    EnvironmentVariable usec("WATCHDOG_USEC", c.usec);
    EnvironmentVariable pid("WATCHDOG_PID", c.pid);
    std::string problem;
    EXPECT_EQ(SystemdNotifier::watchdogInterval(problem), c.interval) << c.usec.value_or("-");
    EXPECT_EQ(!problem.empty(), c.problem) << problem;
  }
}

}  // namespace
}  // namespace rocof
