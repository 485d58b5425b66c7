#include "sim/run_simulator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "sim/pseudo_terminal.h"
#include "sim/serial_port.h"
#include "sim/stream_recording.h"

namespace rocof::sim {
namespace {

SimOptions unpaced(std::uint64_t reports) {
  SimOptions options;
  options.pacing = false;
  options.reportLimit = reports;
  return options;
}

// Reads until `count` characters have come or nothing came for two seconds.
std::string readCharacters(int fd, std::size_t count) {
  std::string text;
  char buffer[512];
  while (text.size() < count) {
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, 2000) <= 0) break;
    const ssize_t got = read(fd, buffer, std::min(sizeof buffer, count - text.size()));
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe2(fds_, O_CLOEXEC), 0); }
  ~Pipe() {
    closeReader();
    closeWriter();
  }
  int reader() const { return fds_[0]; }
  int writer() const { return fds_[1]; }
  void closeReader() { closeEnd(0); }
  void closeWriter() { closeEnd(1); }

 private:
  void closeEnd(int end) {
    if (fds_[end] >= 0) close(fds_[end]);
    fds_[end] = -1;
  }
  int fds_[2] = {-1, -1};
};

TEST(RunSimulator, WritesExactlyTheStreamsReportsAndEndsAfterTheLimit) {
  const SimOptions options = unpaced(300);
  const std::string expected = testing::record(options, 300).wire;
  Pipe pipe;
  std::atomic<bool> stop{false};
  auto run =
      std::async(std::launch::async, [&] { return runSimulator(options, pipe.writer(), stop); });
  EXPECT_EQ(readCharacters(pipe.reader(), expected.size()), expected);
  EXPECT_EQ(run.get(), 0);
  pipe.closeWriter();
  EXPECT_EQ(readCharacters(pipe.reader(), 1), "") << "nothing after the last report";
}

TEST(RunSimulator, TheCopyHoldsExactlyWhatTheOutputTook) {
  const SimOptions options = unpaced(200);
  const std::string expected = testing::record(options, 200).wire;
  Pipe pipe;
  FILE* copy = tmpfile();
  ASSERT_NE(copy, nullptr);
  std::atomic<bool> stop{false};
  auto run = std::async(std::launch::async, [&] {
    return runSimulator(options, pipe.writer(), stop, nullptr, fileno(copy));
  });
  EXPECT_EQ(readCharacters(pipe.reader(), expected.size()), expected);
  EXPECT_EQ(run.get(), 0);
  std::string copied(expected.size() + 1, '\0');
  rewind(copy);
  copied.resize(fread(copied.data(), 1, copied.size(), copy));
  EXPECT_EQ(copied, expected);
  fclose(copy);

  const int readOnly = open("/dev/null", O_RDONLY | O_CLOEXEC);
  std::string problem;
  Pipe second;
  auto failing = std::async(std::launch::async, [&] {
    return runSimulator(unpaced(5), second.writer(), stop, &problem, readOnly);
  });
  EXPECT_EQ(failing.get(), 1);
  EXPECT_EQ(problem, "write to the copy failed: Bad file descriptor");
  close(readOnly);
}

TEST(RunSimulator, AReaderThatGoesAwayEndsTheRunNormally) {
  signal(SIGPIPE, SIG_IGN);
  Pipe pipe;
  pipe.closeReader();
  std::atomic<bool> stop{false};
  std::string problem;
  EXPECT_EQ(runSimulator(unpaced(0), pipe.writer(), stop, &problem), 0);
  EXPECT_EQ(problem, "");
}

TEST(RunSimulator, AFailedWriteIsReported) {
  const int readOnly = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(readOnly, 0);
  std::atomic<bool> stop{false};
  std::string problem;
  for (const bool pacing : {false, true}) {
    SimOptions options = unpaced(0);
    options.pacing = pacing;
    EXPECT_EQ(runSimulator(options, readOnly, stop, &problem), 1);
    EXPECT_EQ(problem, "write failed: Bad file descriptor");
  }
  close(readOnly);
}

// A pacing clock that moves only when the stream sleeps, through phases:
// each begins with a jump of the clock (a pause of the process, a suspend, a
// step back) and then runs for its length. After each sleep it takes what
// the stream wrote into the pipe, so that it knows how much each phase got.
class PhasedClock final : public PacingClock {
 public:
  struct Phase {
    std::chrono::nanoseconds jump;
    std::chrono::nanoseconds length;
  };

  PhasedClock(int reader, std::atomic<bool>& stop, std::vector<Phase> phases)
      : reader_(reader), stop_(stop), phases_(std::move(phases)) {
    fcntl(reader_, F_SETFL, O_NONBLOCK);
    begin();
  }

  TimePoint now() override { return now_; }
  void sleepUntil(TimePoint moment) override {
    if (moment > now_) now_ = moment;
    take();
    if (now_ < phaseEnd_) return;
    received.push_back(text.size() - phaseStart_);
    if (received.size() == phases_.size()) {
      stop_ = true;
    } else {
      begin();
    }
  }

  std::string text;                   // all the stream wrote
  std::vector<std::size_t> received;  // characters per phase

 private:
  void begin() {
    const Phase& phase = phases_[received.size()];
    now_ += phase.jump;
    phaseEnd_ = now_ + phase.length;
    phaseStart_ = text.size();
  }
  void take() {
    char buffer[4096];
    for (ssize_t got; (got = read(reader_, buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
  }

  int reader_;
  std::atomic<bool>& stop_;
  std::vector<Phase> phases_;
  TimePoint now_ = TimePoint{} + std::chrono::hours(1);
  TimePoint phaseEnd_;
  std::size_t phaseStart_ = 0;
};

TEST(RunSimulator, APausedStreamGoesOnAtTheLinesPace) {
  using std::chrono::hours;
  using std::chrono::milliseconds;
  using std::chrono::minutes;
  using std::chrono::seconds;
  const std::vector<PhasedClock::Phase> phases = {
      {seconds(0), seconds(2)},        {seconds(3), seconds(2)},        {minutes(10), seconds(2)},
      {hours(30), seconds(2)},         {seconds(-4), seconds(2)},       {minutes(-5), seconds(2)},
      {milliseconds(-30), seconds(2)}, {milliseconds(100), seconds(2)},
  };
  Pipe pipe;
  std::atomic<bool> stop{false};
  PhasedClock clock(pipe.reader(), stop, phases);
  ASSERT_EQ(runSimulator(SimOptions{}, pipe.writer(), stop, clock), 0);
  ASSERT_EQ(clock.received.size(), phases.size());
  for (std::size_t phase = 0; phase < phases.size(); ++phase) {
    // Two seconds of line time, give or take a tick; less the time a small
    // step back holds the stream (30 ms); more the catch-up of a pause
    // shorter than a quarter second in the last phase.
    EXPECT_GE(clock.received[phase], 1880u) << "phase " << phase;
    EXPECT_LE(clock.received[phase], phase + 1 == phases.size() ? 2030u : 1930u)
        << "phase " << phase;
  }
  // Nothing dropped or doubled: the stream is the model's, report by report.
  const std::string expected = testing::record(SimOptions{}, clock.text.size() / 31 + 2).wire;
  EXPECT_EQ(clock.text, expected.substr(0, clock.text.size()));
}

TEST(RunSimulator, TheStopFlagEndsAnEndlessPacedRun) {
  Pipe pipe;
  std::atomic<bool> stop{false};
  auto run = std::async(std::launch::async,
                        [&] { return runSimulator(SimOptions{}, pipe.writer(), stop); });
  // The paced stream begins with its first report.
  EXPECT_EQ(readCharacters(pipe.reader(), 31), testing::record(SimOptions{}, 1).wire);
  stop = true;
  EXPECT_EQ(run.get(), 0);
}

class PseudoTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string problem;
    ASSERT_TRUE(openPseudoTerminal(terminal_, problem)) << problem;
  }
  void TearDown() override {
    if (device_ >= 0) close(device_);
    if (terminal_.serverFd >= 0) close(terminal_.serverFd);
  }
  void openDevice() {
    device_ = open(terminal_.devicePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(device_, 0);
  }

  PseudoTerminal terminal_;
  int device_ = -1;
};

TEST_F(PseudoTerminalTest, TheDeviceIsARawLineThatCarriesTheStream) {
  openDevice();
  termios settings{};
  ASSERT_EQ(tcgetattr(device_, &settings), 0);
  EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(settings.c_iflag & (ICRNL | IGNCR | INLCR), 0u);
  EXPECT_EQ(settings.c_oflag & OPOST, 0u);
  EXPECT_EQ(settings.c_cflag & (CSIZE | CSTOPB | PARENB), static_cast<tcflag_t>(CS8 | CSTOPB));
  EXPECT_EQ(cfgetispeed(&settings), static_cast<speed_t>(B9600));

  const SimOptions options = unpaced(100);
  const std::string expected = testing::record(options, 100).wire;
  std::atomic<bool> stop{false};
  auto run = std::async(std::launch::async,
                        [&] { return runSimulator(options, terminal_.serverFd, stop); });
  EXPECT_EQ(readCharacters(device_, expected.size()), expected);
  EXPECT_EQ(run.get(), 0);
}

TEST_F(PseudoTerminalTest, TheStreamWaitsForAReceiverAndStartsWithItsFirstReport) {
  const SimOptions options = unpaced(5);
  std::atomic<bool> stop{false};
  auto run = std::async(std::launch::async,
                        [&] { return runSimulator(options, terminal_.serverFd, stop); });
  // Nobody listens yet: nothing may be used up.
  EXPECT_EQ(run.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  openDevice();
  EXPECT_EQ(readCharacters(device_, 5 * 31), testing::record(options, 5).wire);
  EXPECT_EQ(run.get(), 0);
}

TEST_F(PseudoTerminalTest, TheStopFlagEndsARunThatWaitsForAReceiver) {
  std::atomic<bool> stop{false};
  auto run = std::async(std::launch::async,
                        [&] { return runSimulator(SimOptions{}, terminal_.serverFd, stop); });
  stop = true;
  EXPECT_EQ(run.get(), 0);
}

TEST_F(PseudoTerminalTest, SerialPortSetUpGivesTheRelaysLineSettings) {
  std::string problem;
  const int fd = openSerialPort(terminal_.devicePath, problem);
  ASSERT_GE(fd, 0) << problem;
  termios settings{};
  ASSERT_EQ(tcgetattr(fd, &settings), 0);
  EXPECT_EQ(settings.c_cflag & (CSIZE | CSTOPB | PARENB | CLOCAL | CREAD),
            static_cast<tcflag_t>(CS8 | CSTOPB | CLOCAL | CREAD));
  EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B9600));
  EXPECT_EQ(settings.c_oflag & OPOST, 0u);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  // A second program is kept off the port.
  EXPECT_EQ(openSerialPort(terminal_.devicePath, problem), -1);
  EXPECT_EQ(problem, terminal_.devicePath + " is in use by another program");
  close(fd);
}

TEST(SerialPort, DevicesThatCannotBeUsedAreRefusedWithTheReason) {
  std::string problem;
  EXPECT_EQ(openSerialPort("/nonexistent/ttyS9", problem), -1);
  EXPECT_EQ(problem, "cannot open /nonexistent/ttyS9: No such file or directory");
  EXPECT_EQ(openSerialPort("/dev/null", problem), -1);
  EXPECT_EQ(problem, "/dev/null is not a serial device");
}

}  // namespace
}  // namespace rocof::sim
