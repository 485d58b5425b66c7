#include "capture/max_speed_replay.h"

#include <algorithm>

#include "capture/capture_error.h"
#include "link/receive_queue.h"
#include "link/receive_window.h"

namespace rocof {

AttachOutcome MaxSpeedReplay::attach(int portNumber, ReceiveQueue&) {
  return portNumber == 1 ? AttachOutcome::Attached : AttachOutcome::Missing;
}

bool MaxSpeedReplay::readAhead() {
  if (finished_) return false;
  std::optional<ReplayStep> step;
  try {
    step = replay_.next();
  } catch (const CaptureError& error) {
    problem_ = error.what();
  }
  if (!step) {
    finished_ = true;
    return false;
  }
  if (step->kind == ReplayStep::Kind::Look) {
    if (followLooks_) looks_.push_back(Look{step->received, step->atMicros});
    return true;
  }
  Held held;
  held.step = *step;
  held.text = std::string(step->characters);
  held.step.characters = {};
  held_.push_back(std::move(held));
  return true;
}

MaxSpeedReplay::Delivered MaxSpeedReplay::deliverOne(ReceiveQueue& queue) {
  while (held_.empty()) {
    if (!readAhead()) return Delivered::Nothing;
  }
  Held& front = held_.front();
  const ReplayStep& step = front.step;
  switch (step.kind) {
    case ReplayStep::Kind::LineError:
      micros_ = step.atMicros;
      queue.reportLineError();  // as the character after it had arrived with it
      held_.pop_front();
      return Delivered::LineError;
    case ReplayStep::Kind::PortLost:
      micros_ = step.atMicros;
      if (presence_.lost == presence_.back) ++presence_.lost;
      held_.pop_front();
      return Delivered::Presence;
    case ReplayStep::Kind::PortBack:
      micros_ = step.atMicros;
      if (presence_.lost > presence_.back) ++presence_.back;
      held_.pop_front();
      return Delivered::Presence;
    case ReplayStep::Kind::Characters:
    case ReplayStep::Kind::Look:
      break;
  }
  micros_.store(step.arrivalOf(front.next), std::memory_order_relaxed);
  queue.receive(static_cast<std::uint8_t>(front.text[front.next]), false);
  ++delivered_;
  if (++front.next == front.text.size()) held_.pop_front();
  return Delivered::Character;
}

void MaxSpeedReplay::storeForCycle(ReceiveQueue& queue, CyclePoint point) {
  if (!followLooks_ || ended_) return;
  while (looks_.empty()) {
    if (!readAhead()) return;  // past the last look: waits take what they need
  }
  const std::uint64_t target = looks_.front().received;
  // A line error after the last character the live look had belongs to the
  // character after it, and comes with that one.
  while (delivered_ < target) {
    const Delivered what = deliverOne(queue);
    if (what == Delivered::Nothing) return;
    if (what == Delivered::Presence && point == CyclePoint::Window &&
        queue.count() < ReceiveWindowLength) {
      return;  // the live viewer waited for its window and noticed the port
    }
  }
}

void MaxSpeedReplay::cycleLooked(CyclePoint, const QueueLook&) {
  if (!followLooks_ || looks_.empty()) return;
  const std::int64_t at = looks_.front().atMicros;
  micros_.store(std::max(micros_.load(std::memory_order_relaxed), at), std::memory_order_relaxed);
  looks_.pop_front();
}

void MaxSpeedReplay::awaitCharacters(ReceiveQueue& queue, int count) {
  if (ended_) return;
  // A port lost or back since the last wait that ended for it ends this
  // one, so that the viewer notices it before the characters after it.
  if (presence_.lost != told_.lost || presence_.back != told_.back) {
    told_ = presence_;
    return;
  }
  while (queue.count() < count) {
    switch (deliverOne(queue)) {
      case Delivered::Nothing:
        ended_ = true;
        if (atEnd_) atEnd_();
        return;
      case Delivered::Presence:
        told_ = presence_;
        return;
      case Delivered::Character:
      case Delivered::LineError:
        break;
    }
  }
}

}  // namespace rocof
