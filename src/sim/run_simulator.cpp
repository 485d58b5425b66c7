#include "sim/run_simulator.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>

#include "sim/line_pacer.h"
#include "sim/report_stream.h"

namespace rocof::sim {
namespace {

constexpr auto PacingTick = std::chrono::milliseconds(10);
constexpr auto ListenerWait = std::chrono::milliseconds(20);
constexpr int WritableWaitMs = 50;

bool isPseudoTerminalServer(int fd) {
  unsigned int number = 0;
  return ioctl(fd, TIOCGPTN, &number) == 0;
}

// The characters made but not yet written, and the reports still to make.
class Outbox {
 public:
  explicit Outbox(const SimOptions& options) : stream_(options), limit_(options.reportLimit) {}

  // Makes reports until at least `count` characters are waiting or the
  // report limit is reached.
  void fill(std::size_t count) {
    while (waiting() < count && !exhausted()) {
      text_.append(stream_.next().wireText);
      ++made_;
    }
  }
  bool exhausted() const { return limit_ != 0 && made_ == limit_; }
  std::size_t waiting() const { return text_.size() - first_; }
  const char* front() const { return text_.data() + first_; }
  void consume(std::size_t count) {
    first_ += count;
    if (first_ == text_.size()) {
      text_.clear();
      first_ = 0;
    }
  }

 private:
  ReportStream stream_;
  std::uint64_t limit_;
  std::uint64_t made_ = 0;
  std::string text_;
  std::size_t first_ = 0;
};

enum class WriteOutcome { Wrote, Busy, ReceiverGone, Failed };

class Writer {
 public:
  Writer(int fd, std::string* problem, int copyFd)
      : fd_(fd),
        copyFd_(copyFd),
        pseudoTerminal_(isPseudoTerminalServer(fd)),
        terminal_(isatty(fd) == 1),
        problem_(problem) {}

  // On a pseudo-terminal: whether a receiver has the device open. Anything
  // the receiver sends back is read and dropped.
  bool listening() {
    if (!pseudoTerminal_) return true;
    pollfd entry{fd_, POLLIN | POLLOUT, 0};
    if (poll(&entry, 1, 0) < 0) return true;
    if ((entry.revents & POLLHUP) != 0) return false;
    if ((entry.revents & POLLIN) != 0) {
      char ignored[256];
      (void)read(fd_, ignored, sizeof ignored);
    }
    return true;
  }

  // Waits up to `waitMs` for room, then writes what the descriptor takes.
  WriteOutcome write(const char* data, std::size_t size, int waitMs, std::size_t& written) {
    written = 0;
    pollfd entry{fd_, POLLOUT, 0};
    const int ready = poll(&entry, 1, waitMs);
    if (ready < 0) return errno == EINTR ? WriteOutcome::Busy : failedCall("poll");
    if (ready == 0) return WriteOutcome::Busy;
    if ((entry.revents & POLLOUT) == 0) {
      // A pseudo-terminal's receiver may come back; a serial device that
      // hangs up has been unplugged; a pipe without a reader is finished.
      if ((entry.revents & (POLLERR | POLLHUP)) == 0 || pseudoTerminal_) return WriteOutcome::Busy;
      if (terminal_) return failed("the device hung up");
      return WriteOutcome::ReceiverGone;
    }
    const ssize_t count = ::write(fd_, data, size);
    if (count >= 0) {
      written = static_cast<std::size_t>(count);
      return copy(data, written) ? WriteOutcome::Wrote : failedCall("write to the copy");
    }
    if (errno == EINTR || errno == EAGAIN) return WriteOutcome::Busy;
    if (errno == EPIPE) return WriteOutcome::ReceiverGone;
    if (errno == EIO && pseudoTerminal_) return WriteOutcome::Busy;
    return failedCall("write");
  }

 private:
  bool copy(const char* data, std::size_t size) {
    for (std::size_t done = 0; copyFd_ >= 0 && done < size;) {
      const ssize_t count = ::write(copyFd_, data + done, size - done);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) return false;
      done += static_cast<std::size_t>(count);
    }
    return true;
  }
  WriteOutcome failed(const char* what) {
    if (problem_ != nullptr) *problem_ = what;
    return WriteOutcome::Failed;
  }
  WriteOutcome failedCall(const char* call) {
    return failed((std::string(call) + " failed: " + std::strerror(errno)).c_str());
  }

  int fd_;
  int copyFd_;
  bool pseudoTerminal_;
  bool terminal_;
  std::string* problem_;
};

// Writes up to `size` waiting characters and counts them in `sent`. Returns
// the run's result when the stream has to end: 0 when the receiver went away,
// 1 for a failed write.
std::optional<int> send(Outbox& outbox, Writer& writer, std::size_t size, int waitMs,
                        std::uint64_t& sent) {
  std::size_t written = 0;
  switch (writer.write(outbox.front(), size, waitMs, written)) {
    case WriteOutcome::Wrote:
      outbox.consume(written);
      sent += written;
      return std::nullopt;
    case WriteOutcome::Busy:
      return std::nullopt;
    case WriteOutcome::ReceiverGone:
      return 0;
    case WriteOutcome::Failed:
      return 1;
  }
  return 1;
}

int runPaced(Outbox& outbox, Writer& writer, std::atomic<bool>& stop, PacingClock& clock) {
  LinePacer pacer(clock.now());
  PacingClock::TimePoint tick = clock.now();
  while (!stop.load()) {
    if (!writer.listening()) {
      clock.sleepUntil(clock.now() + ListenerWait);
      tick = clock.now();
      pacer.restart(tick);
      continue;
    }
    const PacingClock::TimePoint now = clock.now();
    const auto allowance = static_cast<std::size_t>(pacer.allowance(now));
    outbox.fill(allowance);
    if (outbox.waiting() == 0 && outbox.exhausted()) return 0;
    const std::size_t size = std::min(outbox.waiting(), allowance);
    if (size > 0) {
      std::uint64_t sent = 0;
      const auto end = send(outbox, writer, size, 0, sent);
      pacer.sent(sent);
      if (end) return *end;
    }
    // The next tick, but no earlier than now (a late wake does not sleep)
    // and no later than one tick from now (a clock that stepped back).
    tick = std::clamp(tick + PacingTick, now, now + PacingTick);
    clock.sleepUntil(tick);
  }
  return 0;
}

int runUnpaced(Outbox& outbox, Writer& writer, std::atomic<bool>& stop, PacingClock& clock) {
  while (!stop.load()) {
    if (!writer.listening()) {
      clock.sleepUntil(clock.now() + ListenerWait);
      continue;
    }
    outbox.fill(1);
    if (outbox.waiting() == 0) return 0;
    std::uint64_t sent = 0;
    if (const auto end = send(outbox, writer, outbox.waiting(), WritableWaitMs, sent)) return *end;
  }
  return 0;
}

}  // namespace

int runSimulator(const SimOptions& options, int outputFd, std::atomic<bool>& stop,
                 std::string* problem, int copyFd) {
  SteadyPacingClock clock;
  return runSimulator(options, outputFd, stop, clock, problem, copyFd);
}

int runSimulator(const SimOptions& options, int outputFd, std::atomic<bool>& stop,
                 PacingClock& clock, std::string* problem, int copyFd) {
  Outbox outbox(options);
  Writer writer(outputFd, problem, copyFd);
  return options.pacing ? runPaced(outbox, writer, stop, clock)
                        : runUnpaced(outbox, writer, stop, clock);
}

}  // namespace rocof::sim
