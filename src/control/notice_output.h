#pragma once

#include "control/run_event.h"
#include "service/event_output.h"

namespace rocof {

// Tells an event output (standard error's lines, the system journal) of
// each event as it happens: the start, every trip, the first of each burst
// of line trouble or rejected reports and the rest of it when it is over,
// the port going away and coming back, and the end. Sampled reports are no
// events. Each post only hands the notice over: the output's own thread
// writes it.
class NoticeOutput final : public RunOutput {
 public:
  explicit NoticeOutput(EventOutput& output) : output_(output) {}

  void event(const RunEvent& event) override;

 private:
  EventOutput& output_;
};

}  // namespace rocof
