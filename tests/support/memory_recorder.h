#pragma once

#include <functional>
#include <string>
#include <vector>

#include "control/recorder.h"

namespace rocof::testing {

// Keeps what the program tells, in order, as short lines ("tripped",
// "sampled", "line restart 57", ...) beside the trips and values themselves.
class MemoryRecorder final : public Recorder {
 public:
  std::vector<std::string> calls;
  std::vector<TripRecord> trips;
  std::vector<MeasurementSet> samples;
  std::function<void()> whenSampled;
  bool endedFailed = false;  // as the end said

  void started(const Text& port) override { calls.push_back("started " + port); }
  void portOpened(const Text& port) override { calls.push_back("opened " + port); }
  void tripped(const TripRecord& trip) override {
    calls.push_back("tripped");
    trips.push_back(trip);
  }
  void beforeReport() override { calls.push_back("before report"); }
  void sampled(const MeasurementSet& values) override {
    calls.push_back("sampled");
    samples.push_back(values);
    if (whenSampled) whenSampled();
  }
  void lineRestarted(int code) override { calls.push_back("line restart " + std::to_string(code)); }
  void reportRejected(int code) override { calls.push_back("rejected " + std::to_string(code)); }
  void portLost(const Text& port) override { calls.push_back("port lost " + port); }
  void portBack(const Text& port) override { calls.push_back("port back " + port); }
  void ended(const Text& how, bool failed) override {
    calls.push_back("end: " + how);
    endedFailed = failed;
  }
};

}  // namespace rocof::testing
