// Lines on standard error for a run without a screen: one line per notice
// and message, and a standard error that fails never stops the lines after.

#include "platform/standard_error_output.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace rocof {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

TEST(StandardErrorOutput, WritesEachNoticeAndMessageAsOneLineAndGoesOnAfterAFailure) {
  std::mutex mutex;
  std::vector<std::string> written;
  StandardErrorOutput output(
      [&](std::string_view text) {
        std::lock_guard lock(mutex);
        written.emplace_back(text);
        return written.size() != 1;  // the first write fails
      },
      16);
  EventNotice notice;
  notice.kind = EventKind::PortLost;
  notice.unixMs = 1797963113318;
  notice.message = "serial device /dev/ttyUSB0 went away";
  output.postLine("rocof-viewer: the first line is lost");
  output.post(notice);
  output.postLine("rocof-viewer: journal rows were lost");
  EXPECT_TRUE(output.finish(10s));
  EXPECT_THAT(written,
              ElementsAre("rocof-viewer: the first line is lost\n",
                          "2026-12-22T18:11:53.318Z port-lost: serial device /dev/ttyUSB0 went "
                          "away\n",
                          "rocof-viewer: journal rows were lost\n"));
}

// Standard error of this process on a pipe for the test's time.
class StandardErrorOnAPipe {
 public:
  StandardErrorOnAPipe() {
    EXPECT_EQ(::pipe2(ends_, O_CLOEXEC), 0);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(ends_[1], STDERR_FILENO);
    ::close(ends_[1]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous_);  // as the viewer has it
  }
  ~StandardErrorOnAPipe() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    if (ends_[0] >= 0) ::close(ends_[0]);
    ::sigaction(SIGPIPE, &previous_, nullptr);
  }
  std::string read() {
    char buffer[256];
    const ssize_t n = ::read(ends_[0], buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }
  void closeReader() {
    ::close(ends_[0]);
    ends_[0] = -1;
  }

 private:
  int ends_[2] = {-1, -1};
  int saved_ = -1;
  struct sigaction previous_ {};
};

TEST(WriteStandardError, WritesTheWholeTextAndFailsQuietlyWhenNobodyReads) {
  StandardErrorOnAPipe pipe;
  EXPECT_TRUE(writeStandardError("a line\n"));
  EXPECT_EQ(pipe.read(), "a line\n");
  pipe.closeReader();
  EXPECT_FALSE(writeStandardError("a line nobody reads\n"));
}

}  // namespace
}  // namespace rocof
