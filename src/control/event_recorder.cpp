#include "control/event_recorder.h"

#include "common/run_time_error.h"
#include "control/event_messages.h"
#include "journal/row_text.h"

namespace rocof {
namespace {

constexpr std::array<int, 2> RestartCodes = {ErrorCode::DeviceIoError, ErrorCode::QueueOverflow};

std::size_t burstIndex(int code) {
  return code == ErrorCode::QueueOverflow ? 1 : 0;
}

}  // namespace

void EventRecorder::started(const Text& port) {
  port_ = port;
  tell(EventKind::Start, startMessage(version_, port), takeSeq());
}

void EventRecorder::tripped(const TripRecord& trip) {
  const std::optional<std::uint64_t> seq = takeSeq();
  closeBursts(false);
  tell(tripEventKind(trip), tripMessage(trip), seq, trip.value, trip.frequency);
}

void EventRecorder::sampled(const MeasurementSet&) {
  closeBursts(false);
}

void EventRecorder::lineRestarted(int code) {
  // The journal's row of this call, if it made one, goes with the notice of
  // the restart when there is one, and with no other.
  const std::optional<std::uint64_t> seq = takeSeq();
  BurstFolding& folding = bursts_[burstIndex(code)];
  const bool opensBurst = !folding.deadline().has_value();
  const auto ended = folding.note(clock_.unixMilliseconds(), clock_.synchronized());
  if (ended) tellRestOfBurst(lineRestartEventKind(code), lineRestartMessage(code), *ended);
  if (ended || opensBurst) tell(lineRestartEventKind(code), lineRestartMessage(code), seq);
}

void EventRecorder::reportRejected(int code) {
  const std::optional<std::uint64_t> seq = takeSeq();
  auto found = rejections_.find(code);
  if (found == rejections_.end()) {
    const JournalSettings settings;
    found = rejections_.emplace(code, BurstFolding(settings.burstQuietMs, settings.burstLongestMs))
                .first;
  }
  BurstFolding& folding = found->second;
  const bool opensBurst = !folding.deadline().has_value();
  const auto ended = folding.note(clock_.unixMilliseconds(), clock_.synchronized());
  if (ended) tellRestOfBurst(EventKind::Rejected, rejectedMessage(code), *ended);
  if (ended || opensBurst) tell(EventKind::Rejected, rejectedMessage(code), seq);
}

void EventRecorder::portLost(const Text& port) {
  const std::optional<std::uint64_t> seq = takeSeq();
  closeBursts(false);
  tell(EventKind::PortLost, portLostMessage(port), seq);
}

void EventRecorder::portBack(const Text& port) {
  const std::optional<std::uint64_t> seq = takeSeq();
  closeBursts(false);
  tell(EventKind::PortBack, portBackMessage(port), seq);
}

void EventRecorder::ended(const Text& how, bool failed) {
  const std::optional<std::uint64_t> seq = takeSeq();
  closeBursts(true);
  tell(EventKind::End, how, seq, std::nullopt, std::nullopt, failed);
}

std::optional<std::uint64_t> EventRecorder::takeSeq() {
  return journal_ ? journal_->takeEventSeq() : std::nullopt;
}

void EventRecorder::closeBursts(bool all) {
  // Called for every report shown: the clock is read only while a burst is
  // open.
  std::optional<std::int64_t> now;
  for (const int code : RestartCodes) {
    BurstFolding& folding = bursts_[burstIndex(code)];
    if (!folding.deadline()) continue;
    if (!all && !now) now = clock_.unixMilliseconds();
    if (const auto ended = all ? folding.close() : folding.closeIfOver(*now)) {
      tellRestOfBurst(lineRestartEventKind(code), lineRestartMessage(code), *ended);
    }
  }
  for (auto& [code, folding] : rejections_) {
    if (!folding.deadline()) continue;
    if (!all && !now) now = clock_.unixMilliseconds();
    if (const auto ended = all ? folding.close() : folding.closeIfOver(*now)) {
      tellRestOfBurst(EventKind::Rejected, rejectedMessage(code), *ended);
    }
  }
}

void EventRecorder::tellRestOfBurst(EventKind kind, const Text& first, const Burst& burst) {
  // The first of the burst was told when it came.
  if (burst.count < 2) return;
  tell(kind,
       first + ", and " + std::to_string(burst.count - 1) + " more in the burst, the last at " +
           utcTimeText(burst.lastMs),
       std::nullopt, std::nullopt, std::nullopt, false, burst.lastMs);
}

void EventRecorder::tell(EventKind kind, Text message, std::optional<std::uint64_t> seq,
                         std::optional<Real> value, std::optional<Real> frequency, bool failed,
                         std::optional<std::int64_t> unixMs) {
  EventNotice notice;
  notice.kind = kind;
  notice.unixMs = unixMs.value_or(clock_.unixMilliseconds());
  notice.message = std::move(message);
  notice.value = value;
  notice.frequency = frequency;
  notice.port = port_;
  notice.seq = seq;
  notice.clockSynchronized = clock_.synchronized();
  notice.failed = failed;
  output_.post(notice);
}

}  // namespace rocof
