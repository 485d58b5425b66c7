#include "control/service_output.h"

#include "service/event_line.h"

namespace rocof {

void ServiceOutput::event(const RunEvent& event) {
  switch (event.type) {
    case RunEvent::Type::Started:
      status_.port = event.port;
      status_.state = ServiceStatus::Port::Opening;
      tellStatus();
      return;
    case RunEvent::Type::PortOpened:
      status_.port = event.port;
      status_.state = ServiceStatus::Port::Open;
      tellStatus(ready_ ? Text() : Text("READY=1"));
      ready_ = true;
      return;
    case RunEvent::Type::Tripped:
      ++status_.trips;
      return;
    case RunEvent::Type::PortLost:
      status_.state = ServiceStatus::Port::Lost;
      tellStatus();
      return;
    case RunEvent::Type::PortBack:
      status_.state = ServiceStatus::Port::Open;
      tellStatus();
      return;
    case RunEvent::Type::Ended:
      notifier_.notify("STOPPING=1\nSTATUS=" + escapedText(event.message));
      return;
    case RunEvent::Type::LineRestarted:
    case RunEvent::Type::ReportRejected:
    case RunEvent::Type::BurstOver:
      return;
  }
}

void ServiceOutput::sampled(const MeasurementSet& values) {
  status_.frequency = values.frequency;
  if (toldAt_ && nowMillis_() - *toldAt_ < StatusEveryMs) return;
  if (statusText(status_) != told_) tellStatus();
}

void ServiceOutput::tellStatus(const Text& first) {
  told_ = statusText(status_);
  toldAt_ = nowMillis_();
  notifier_.notify((first.empty() ? Text() : first + "\n") + "STATUS=" + told_);
}

}  // namespace rocof
