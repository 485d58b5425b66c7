#include "control/service_recorder.h"

#include "service/event_line.h"

namespace rocof {

void ServiceRecorder::started(const Text& port) {
  status_.port = port;
  status_.state = ServiceStatus::Port::Opening;
  tellStatus();
}

void ServiceRecorder::portOpened(const Text& port) {
  status_.port = port;
  status_.state = ServiceStatus::Port::Open;
  tellStatus(ready_ ? Text() : Text("READY=1"));
  ready_ = true;
}

void ServiceRecorder::tripped(const TripRecord& /*trip*/) {
  ++status_.trips;
}

void ServiceRecorder::sampled(const MeasurementSet& values) {
  status_.frequency = values.frequency;
  if (toldAt_ && nowMillis_() - *toldAt_ < StatusEveryMs) return;
  if (statusText(status_) != told_) tellStatus();
}

void ServiceRecorder::portLost(const Text& /*port*/) {
  status_.state = ServiceStatus::Port::Lost;
  tellStatus();
}

void ServiceRecorder::portBack(const Text& /*port*/) {
  status_.state = ServiceStatus::Port::Open;
  tellStatus();
}

void ServiceRecorder::ended(const Text& how, bool /*failed*/) {
  notifier_.notify("STOPPING=1\nSTATUS=" + escapedText(how));
}

void ServiceRecorder::tellStatus(const Text& first) {
  told_ = statusText(status_);
  toldAt_ = nowMillis_();
  notifier_.notify((first.empty() ? Text() : first + "\n") + "STATUS=" + told_);
}

}  // namespace rocof
