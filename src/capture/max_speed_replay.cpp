#include "capture/max_speed_replay.h"

#include <algorithm>

#include "capture/capture_error.h"
#include "link/receive_queue.h"
#include "link/receive_window.h"

namespace rocof {

AttachOutcome MaxSpeedReplay::attach(int portNumber, ReceiveQueue& queue) {
  if (pace_) {
    ReplayPace* pace = pace_;
    queue.setWaker([pace] { pace->wake(); });
  }
  return portNumber == 1 ? AttachOutcome::Attached : AttachOutcome::Missing;
}

std::int64_t MaxSpeedReplay::captureUnixMicros() const {
  std::int64_t micros = micros_.load(std::memory_order_relaxed);
  // Between two steps the clock runs with the pace, up to the next one.
  if (pace_) micros = std::max(micros, std::min(pace_->now(), nextDue_.load()));
  return startUnixMicros_ + micros;
}

std::optional<ReplayStep> MaxSpeedReplay::nextStep() {
  try {
    return replay_.next();
  } catch (const CaptureError& error) {
    problem_ = error.what();
    return std::nullopt;
  }
}

bool MaxSpeedReplay::readAhead() {
  if (finished_) return false;
  // The step is made whole or not at all: g++ 12 at -O2 left an optional
  // assigned in a try block that threw with a flag it had not set.
  const std::optional<ReplayStep> step = nextStep();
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

std::optional<std::int64_t> MaxSpeedReplay::nextStepTime() {
  while (held_.empty()) {
    if (!readAhead()) return std::nullopt;
  }
  const Held& front = held_.front();
  return front.step.kind == ReplayStep::Kind::Characters ? front.step.arrivalOf(front.next)
                                                         : front.step.atMicros;
}

bool MaxSpeedReplay::mayComeEarly(const ReceiveQueue& queue) {
  if (!nextStepTime()) return false;
  return held_.front().step.kind != ReplayStep::Kind::Characters ||
         queue.count() + 1 < ReceiveWindowLength;
}

MaxSpeedReplay::Delivered MaxSpeedReplay::deliverOne(ReceiveQueue& queue, Pacing pacing) {
  const std::optional<std::int64_t> due = nextStepTime();
  if (!due) return Delivered::Nothing;
  if (pace_) nextDue_ = *due;
  if (pace_ && pacing != Pacing::None) {
    if (pacing == Pacing::IfDue ? !pace_->due(*due) : !pace_->waitUntil(*due)) {
      return Delivered::NotYet;
    }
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
  // A window waits for its live time in the wait for characters, which a
  // wake ends, and meanwhile gets what came by now; a drain came a moment
  // after the window before it, and a wake only cuts its wait short.
  Pacing pacing = Pacing::None;
  if (pace_) {
    const std::int64_t at = looks_.front().atMicros;
    nextDue_ = at;
    if (point == CyclePoint::Drain) pace_->waitUntil(at);
    if (point == CyclePoint::Window && !pace_->due(at)) pacing = Pacing::IfDue;
  }
  const std::uint64_t target = looks_.front().received;
  // A line error after the last character the live look had belongs to the
  // character after it, and comes with that one.
  while (delivered_ < target) {
    if (pacing == Pacing::IfDue && !mayComeEarly(queue)) return;
    const Delivered what = deliverOne(queue, pacing);
    if (what == Delivered::Nothing || what == Delivered::NotYet) return;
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
  if (pace_ && followLooks_ && !looks_.empty() && delivered_ < looks_.front().received) {
    // The next look is to come: wait for its time or that of the next step
    // (at once when it has come), or for a wake, and let the viewer look
    // again.
    if (const auto step = nextStepTime()) {
      std::int64_t until = looks_.front().atMicros;
      if (mayComeEarly(queue)) until = std::min(until, *step);
      nextDue_ = until;
      pace_->waitUntil(until);
      return;
    }
    // Nothing is left of the capture: the wait finds its end below.
  }
  while (queue.count() < count) {
    switch (deliverOne(queue, Pacing::Wait)) {
      case Delivered::NotYet:
        return;  // woken: the viewer sees to what woke it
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
