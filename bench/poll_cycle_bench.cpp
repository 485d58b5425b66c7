// The viewer's own ceiling: whole poll cycles (drain, window, framing,
// decoding, trip detection, screen refresh into the console) as fast as the
// core runs them, with a serial device that always has the next window ready
// and a terminal that draws nothing.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/clock.h"
#include "console/terminal.h"
#include "control/event_stage.h"
#include "control/program.h"
#include "control/record_output.h"
#include "link/receive_queue.h"
#include "link/serial_device.h"

namespace rocof {
namespace {

// 62 characters whose report completes at the last one: 30 characters of the
// previous report's tail (no carriage return, so nothing synchronises), the
// carriage return that ends it, then the empty line and six fields.
std::string windowFor(const std::string& period, const std::string& vectorTrip,
                      const std::string& rocofTripped) {
  return std::string(30, '0') + "\r\r" + period + "\r0379\r" + vectorTrip + "\r0014\r0002\r" +
         rocofTripped + "\r";
}

// Hands the program one window from a fixed list each time it waits, and
// ends the run after `reports` windows.
class InstantDevice final : public SerialDevice {
 public:
  InstantDevice(std::vector<std::string> windows, long reports, Program*& program)
      : windows_(std::move(windows)), reports_(reports), program_(program) {}

  AttachOutcome attach(int, ReceiveQueue&) override { return AttachOutcome::Attached; }
  std::string attachFailure() const override { return {}; }
  std::string deviceName(int) const override { return "instant"; }
  void program(const LineSettings&) override {}
  ModemLines modemLines() override { return ModemLines{true, true, true}; }
  void detach() override {}
  void awaitCharacters(ReceiveQueue& queue, int) override {
    if (delivered_ == reports_) {
      program_->breakRequest().requestEnd();
      program_->wake();
      return;
    }
    const std::string& window = windows_[static_cast<std::size_t>(delivered_) % windows_.size()];
    for (char c : window) queue.receive(static_cast<std::uint8_t>(c), false);
    ++delivered_;
  }

 private:
  std::vector<std::string> windows_;
  long reports_;
  long delivered_ = 0;
  Program*& program_;
};

class NullTerminal final : public Terminal {
 public:
  void show(const ConsoleGrid& grid, const DirtyRows&) override {
    benchmark::DoNotOptimize(grid.cells[6][2]);
  }
  void service(const ConsoleGrid&) override {}
  void beep() override {}
  void discardKeystrokes() override {}
  void finish(const ConsoleGrid&) override {}
};

class StillClock final : public Clock {
 public:
  LocalTime now() override { return LocalTime{2024, 3, 1, 12, 0, 0}; }
  std::int64_t unixMilliseconds() override { return 1709294400000; }
  bool synchronized() override { return true; }
  void waitTick() override {}
};

// A clock that moves on by a report's time at every reading, so that
// records open and close as on a line.
class PacedClock final : public Clock {
 public:
  LocalTime now() override { return LocalTime{2024, 3, 1, 12, 0, 0}; }
  std::int64_t unixMilliseconds() override { return unixMs_ += 64; }
  bool synchronized() override { return true; }
  void waitTick() override {}

 private:
  std::int64_t unixMs_ = 1709294400000;
};

// A records folder that takes every record and keeps none.
class DiscardedRecords final : public RecordFiles {
 public:
  std::string prepare(std::vector<std::string>&) override { return {}; }
  std::string markOpen(const std::string&) override { return {}; }
  std::string store(const std::string&, const std::vector<File>& files) override {
    for (const File& file : files) benchmark::DoNotOptimize(file.text.data());
    return {};
  }
};

constexpr long ReportsPerRun = 2000;

void runReports(benchmark::State& state, const std::vector<std::string>& windows,
                bool records = false) {
  for (auto _ : state) {
    Program* program = nullptr;
    InstantDevice device(windows, ReportsPerRun, program);
    NullTerminal terminal;
    StillClock clock;
    PacedClock paced;
    DiscardedRecords files;
    RecordStore store(files, {"bench", "rocof-viewer"});
    static_cast<void>(store.open());
    FixedClockCondition condition;
    RecordOutput recordOutput(store, paced, condition, {10, 10});
    EventStage stage(paced, "rocof-viewer", {});
    stage.nameRecordsWith(recordOutput);
    stage.add(recordOutput);
    Program viewer(device, terminal, clock,
                   records ? static_cast<Recorder&>(stage) : Recorder::none());
    program = &viewer;
    viewer.run();
    store.finish();
  }
  state.SetItemsProcessed(state.iterations() * ReportsPerRun);
  state.SetLabel("reports");
}

// The frequency's last digit changes from one report to the next.
void BM_ReportsWithoutTrips(benchmark::State& state) {
  runReports(state, {windowFor("9C40", "0000", "0000"), windowFor("9C3F", "0000", "0000")});
}
BENCHMARK(BM_ReportsWithoutTrips);

// A vector-shift and a R.O.C.O.F. trip every fourth report: the trip log is
// full and listed on eight rows at every refresh.
void BM_ReportsWithTrips(benchmark::State& state) {
  runReports(state, {windowFor("9C40", "0000", "0000"), windowFor("9C3F", "9920", "0007"),
                     windowFor("9C40", "9920", "0007"), windowFor("9C3F", "0000", "0000")});
}
BENCHMARK(BM_ReportsWithTrips);

// The same reports with a disturbance record of every trip: the program's
// thread keeps the ring and hands records over; their text is made and
// stored on the records' writer, whose CPU time is counted too.
void BM_ReportsWithoutTripsWithRecords(benchmark::State& state) {
  runReports(state, {windowFor("9C40", "0000", "0000"), windowFor("9C3F", "0000", "0000")}, true);
}
BENCHMARK(BM_ReportsWithoutTripsWithRecords)->MeasureProcessCPUTime();

void BM_ReportsWithTripsWithRecords(benchmark::State& state) {
  runReports(state,
             {windowFor("9C40", "0000", "0000"), windowFor("9C3F", "9920", "0007"),
              windowFor("9C40", "9920", "0007"), windowFor("9C3F", "0000", "0000")},
             true);
}
BENCHMARK(BM_ReportsWithTripsWithRecords)->MeasureProcessCPUTime();

}  // namespace
}  // namespace rocof
