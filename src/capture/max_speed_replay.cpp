#include "capture/max_speed_replay.h"

#include "capture/capture_error.h"
#include "link/receive_queue.h"

namespace rocof {

AttachOutcome MaxSpeedReplay::attach(int portNumber, ReceiveQueue&) {
  return portNumber == 1 ? AttachOutcome::Attached : AttachOutcome::Missing;
}

bool MaxSpeedReplay::advance(ReceiveQueue& queue) {
  std::optional<ReplayStep> step;
  try {
    step = replay_.next();
  } catch (const CaptureError& error) {
    problem_ = error.what();
  }
  if (!step) return false;
  step_ = *step;
  next_ = 0;
  switch (step_.kind) {
    case ReplayStep::Kind::LineError:
      micros_ = step_.atMicros;
      queue.reportLineError();  // as the character after it had arrived with it
      break;
    case ReplayStep::Kind::PortLost:
      micros_ = step_.atMicros;
      if (presence_.lost == presence_.back) ++presence_.lost;
      break;
    case ReplayStep::Kind::PortBack:
      micros_ = step_.atMicros;
      if (presence_.lost > presence_.back) ++presence_.back;
      break;
    case ReplayStep::Kind::Characters:
      break;
  }
  return true;
}

void MaxSpeedReplay::awaitCharacters(ReceiveQueue& queue, int count) {
  if (ended_) return;
  while (queue.count() < count) {
    if (step_.kind != ReplayStep::Kind::Characters || next_ == step_.characters.size()) {
      if (!advance(queue)) {
        ended_ = true;
        if (atEnd_) atEnd_();
        return;
      }
      // The wait ends early, so that the viewer notices the port's loss or
      // return before the characters after it.
      if (step_.kind == ReplayStep::Kind::PortLost || step_.kind == ReplayStep::Kind::PortBack) {
        return;
      }
      continue;
    }
    micros_.store(step_.arrivalOf(next_), std::memory_order_relaxed);
    queue.receive(static_cast<std::uint8_t>(step_.characters[next_]), false);
    ++next_;
  }
}

}  // namespace rocof
