// A whole run of the viewer as main performs it: checked, assembled, run on
// the demo relay and ended, with a publisher that never ends.

#include "run/viewer_run.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "support/eventually.h"

namespace rocof {
namespace {

namespace fs = std::filesystem;

// A publisher whose thread would not end: finish() gives up on it.
class StuckPublisher final : public Publisher {
 public:
  std::string start() override { return {}; }
  void values(const MeasurementSet& /*values*/) override {}
  void event(OutboxEvent /*event*/) override {}
  void journalEvent(std::uint64_t /*seq*/) override {}
  std::string finish(std::chrono::milliseconds /*longest*/) override {
    return "the MQTT client did not end in time: its unsent events stay in the journal";
  }
  bool stuck() const override { return true; }
  bool connected() const override { return false; }
  std::uint64_t unsentEvents() const override { return 0; }
};

// A scratch folder of the test's own, removed at the end.
struct ScratchFolder {
  ScratchFolder() {
    char name[] = "/tmp/rocof-run-XXXXXX";
    path = ::mkdtemp(name);
  }
  ~ScratchFolder() { fs::remove_all(path); }
  fs::path path;
};

// The run blocks the signals it watches; the test's process gets its mask back.
struct SignalMaskKept {
  SignalMaskKept() { ::pthread_sigmask(SIG_SETMASK, nullptr, &kept); }
  ~SignalMaskKept() { ::pthread_sigmask(SIG_SETMASK, &kept, nullptr); }
  sigset_t kept{};
};

TEST(ViewerRun, AStuckPublisherCostsTheCaptureNothing) {
  ScratchFolder folder;
  SignalMaskKept mask;
  const std::string capture = (folder.path / "line.cap").string();
  const CommandLine line = parseCommandLine(
      {"--demo", "--headless", "--capture", capture, "--mqtt", "mqtt://127.0.0.1:1"});
  ASSERT_EQ(line.action, CommandLine::Action::Run) << line.problem;

  std::atomic<bool> made{false};
  std::thread ender;
  RunParts parts;
  parts.makePublisher = [&made](MqttSettings, Clock&, Publisher::Say) {
    made = true;
    return std::make_unique<StuckPublisher>();
  };
  // Once the capture holds a few reports on disk, the run is ended as a
  // signal would end it.
  parts.running = [&ender, &capture](Program& program) {
    ender = std::thread([&program, capture] {
      testing::eventually(
          [&] {
            std::error_code error;
            return fs::file_size(capture, error) >= 600 && !error;
          },
          testing::Patience{std::chrono::seconds(30), std::chrono::milliseconds(10)});
      program.breakRequest().requestEnd();
      program.wake();
    });
  };
  ViewerRun run(line, "rocof-viewer", "9.9", std::move(parts));
  const RunResult result = run.run();
  ender.join();

  EXPECT_TRUE(made);
  EXPECT_TRUE(result.partsLeftRunning);
  EXPECT_EQ(result.status, 0);
  // Every character handed to the capture is in its file: the end did not
  // skip the capture for the publisher that would not end.
  ASSERT_TRUE(result.capturedCharacters.has_value());
  EXPECT_GE(*result.capturedCharacters, 600u);
  EXPECT_EQ(fs::file_size(capture), *result.capturedCharacters);
  EXPECT_GT(fs::file_size(capture + ".timing"), 0u);
}

TEST(HeldLines, KeepsTheFirstLinesAndCountsTheRest) {
  HeldLines lines(2);
  for (const char* text : {"one", "two", "three", "four"}) lines.hold(text);
  EXPECT_EQ(lines.take(),
            (std::vector<std::string>{"one", "two", "2 more lines like these were not kept"}));
  EXPECT_TRUE(lines.take().empty());
}

}  // namespace
}  // namespace rocof
