#include "control/event_stage.h"

#include <utility>

#include "common/run_time_error.h"
#include "control/event_messages.h"
#include "journal/row_text.h"

namespace rocof {
namespace {

constexpr std::array<int, 2> RestartCodes = {ErrorCode::DeviceIoError, ErrorCode::QueueOverflow};

std::size_t burstIndex(int code) {
  return code == ErrorCode::QueueOverflow ? 1 : 0;
}

// The events that make a row of their own in the journal, and so are
// numbered.
bool makesRow(RunEvent::Type type) {
  switch (type) {
    case RunEvent::Type::Started:
    case RunEvent::Type::Tripped:
    case RunEvent::Type::PortLost:
    case RunEvent::Type::PortBack:
    case RunEvent::Type::Ended:
      return true;
    case RunEvent::Type::PortOpened:
    case RunEvent::Type::LineRestarted:
    case RunEvent::Type::ReportRejected:
    case RunEvent::Type::BurstOver:
      return false;
  }
  return false;
}

}  // namespace

EventStage::EventStage(Clock& clock, Text version, const JournalSettings& settings, Text relayId)
    : clock_(clock),
      version_(std::move(version)),
      relayId_(std::move(relayId)),
      settings_(settings),
      bursts_{BurstFolding(settings.burstQuietMs, settings.burstLongestMs),
              BurstFolding(settings.burstQuietMs, settings.burstLongestMs)} {}

RunEvent EventStage::make(RunEvent::Type type, EventKind kind, Text message, bool readState) const {
  RunEvent event;
  event.type = type;
  event.kind = kind;
  event.unixMs = clock_.unixMilliseconds();
  if (readState) event.clockSynchronized = clock_.synchronized();
  event.port = port_;
  event.message = std::move(message);
  return event;
}

void EventStage::tell(RunEvent event) {
  if (keeper_ != nullptr) {
    event.seq = keeper_->keep(event);
    event.seqFromJournal = true;
  } else if (makesRow(event.type)) {
    event.seq = ++count_;
  }
  for (RunOutput* output : outputs_) {
    if (output != keeper_) output->event(event);
  }
}

void EventStage::started(const Text& port) {
  port_ = port;
  tell(make(RunEvent::Type::Started, EventKind::Start, startMessage(version_, port, relayId_)));
}

void EventStage::portOpened(const Text& port) {
  port_ = port;
  tell(make(RunEvent::Type::PortOpened, EventKind::Start, Text()));
}

void EventStage::tripped(const TripRecord& trip) {
  closeBursts(false);
  RunEvent event = make(RunEvent::Type::Tripped, tripEventKind(trip), tripMessage(trip));
  event.trip = trip;
  if (namer_ != nullptr) event.record = namer_->recordFor(event);
  tell(std::move(event));
}

void EventStage::beforeReport() {
  for (RunOutput* output : outputs_) output->beforeReport();
}

void EventStage::sampled(const MeasurementSet& values) {
  closeBursts(false);
  for (RunOutput* output : outputs_) output->sampled(values);
}

void EventStage::lineRestarted(int code) {
  fold(bursts_[burstIndex(code)], RunEvent::Type::LineRestarted, lineRestartEventKind(code), code,
       lineRestartMessage(code));
}

void EventStage::reportRejected(int code) {
  auto found = rejections_.find(code);
  if (found == rejections_.end()) {
    found =
        rejections_.emplace(code, BurstFolding(settings_.burstQuietMs, settings_.burstLongestMs))
            .first;
  }
  fold(found->second, RunEvent::Type::ReportRejected, EventKind::Rejected, code,
       rejectedMessage(code));
}

void EventStage::fold(BurstFolding& folding, RunEvent::Type type, EventKind kind, int code,
                      Text words) {
  // Only the first of a burst needs the clock's state: a flooded line
  // restarts thousands of times a second.
  RunEvent event = make(type, kind, std::move(words), false);
  event.code = code;
  // A burst over by now ends here, and this one opens the next: noting it
  // then ends no burst of its own.
  const std::optional<Burst> ended = folding.closeIfOver(event.unixMs);
  event.firstOfBurst = !folding.deadline().has_value();
  if (event.firstOfBurst) event.clockSynchronized = clock_.synchronized();
  static_cast<void>(folding.note(event.unixMs, event.clockSynchronized));
  if (ended) tellRestOfBurst(kind, code, event.message, *ended);
  tell(std::move(event));
}

void EventStage::portLost(const Text& port) {
  closeBursts(false);
  tell(make(RunEvent::Type::PortLost, EventKind::PortLost, portLostMessage(port)));
}

void EventStage::portBack(const Text& port) {
  closeBursts(false);
  tell(make(RunEvent::Type::PortBack, EventKind::PortBack, portBackMessage(port)));
}

void EventStage::idle() {
  for (RunOutput* output : outputs_) output->idle();
}

void EventStage::ended(const Text& how, bool failed) {
  closeBursts(true);
  RunEvent event = make(RunEvent::Type::Ended, EventKind::End, how);
  event.failed = failed;
  tell(std::move(event));
}

void EventStage::closeBursts(bool all) {
  // Called for every report shown: the clock is read only while a burst is
  // open.
  std::optional<std::int64_t> now;
  const auto closeOne = [&](BurstFolding& folding, EventKind kind, int code, const Text& first) {
    if (!folding.deadline()) return;
    if (!all && !now) now = clock_.unixMilliseconds();
    if (const auto ended = all ? folding.close() : folding.closeIfOver(*now)) {
      tellRestOfBurst(kind, code, first, *ended);
    }
  };
  for (const int code : RestartCodes) {
    closeOne(bursts_[burstIndex(code)], lineRestartEventKind(code), code, lineRestartMessage(code));
  }
  for (auto& [code, folding] : rejections_) {
    closeOne(folding, EventKind::Rejected, code, rejectedMessage(code));
  }
}

void EventStage::tellRestOfBurst(EventKind kind, int code, const Text& first, const Burst& burst) {
  // The first of the burst was told when it came.
  if (burst.count < 2) return;
  RunEvent event = make(RunEvent::Type::BurstOver, kind,
                        first + ", and " + std::to_string(burst.count - 1) +
                            " more in the burst, the last at " + utcTimeText(burst.lastMs));
  event.unixMs = burst.lastMs;
  event.code = code;
  tell(std::move(event));
}

}  // namespace rocof
