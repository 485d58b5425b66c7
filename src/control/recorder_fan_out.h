#pragma once

#include <initializer_list>
#include <vector>

#include "control/recorder.h"

namespace rocof {

// Tells several recorders, each call to each in the order given.
class RecorderFanOut final : public Recorder {
 public:
  RecorderFanOut() = default;
  RecorderFanOut(std::initializer_list<Recorder*> recorders) : recorders_(recorders) {}
  void add(Recorder& recorder) { recorders_.push_back(&recorder); }

  void started(const Text& port) override {
    for (Recorder* r : recorders_) r->started(port);
  }
  void portOpened(const Text& port) override {
    for (Recorder* r : recorders_) r->portOpened(port);
  }
  void tripped(const TripRecord& trip) override {
    for (Recorder* r : recorders_) r->tripped(trip);
  }
  void beforeReport() override {
    for (Recorder* r : recorders_) r->beforeReport();
  }
  void sampled(const MeasurementSet& values) override {
    for (Recorder* r : recorders_) r->sampled(values);
  }
  void lineRestarted(int code) override {
    for (Recorder* r : recorders_) r->lineRestarted(code);
  }
  void reportRejected(int code) override {
    for (Recorder* r : recorders_) r->reportRejected(code);
  }
  void portLost(const Text& port) override {
    for (Recorder* r : recorders_) r->portLost(port);
  }
  void portBack(const Text& port) override {
    for (Recorder* r : recorders_) r->portBack(port);
  }
  void idle() override {
    for (Recorder* r : recorders_) r->idle();
  }
  void ended(const Text& how, bool failed) override {
    for (Recorder* r : recorders_) r->ended(how, failed);
  }

 private:
  std::vector<Recorder*> recorders_;
};

}  // namespace rocof
