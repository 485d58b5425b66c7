#include "capture/capture_replay.h"

#include <algorithm>

#include "capture/capture_error.h"

namespace rocof {
namespace {

constexpr std::size_t PacedBlock = 4096;
constexpr std::uint64_t OutputBlock = 65536;
constexpr std::int64_t LatestMicros = std::int64_t{1} << 62;

}  // namespace

CaptureReplay::CaptureReplay(ReadSome timing, ReadSome data, std::string dataName)
    : timing_(TimingReader(std::move(timing))),
      data_(std::move(data)),
      dataName_(std::move(dataName)) {}

CaptureReplay::CaptureReplay(ReadSome data, std::string dataName)
    : data_(std::move(data)), dataName_(std::move(dataName)), timingDone_(true) {}

std::optional<ReplayStep> CaptureReplay::next() {
  if (pending_ > 0) return outputStep();
  while (!timingDone_) {
    const auto line = timing_->next();
    if (!line) {
      timingDone_ = true;
      pacedFrom_ = position_;
      break;
    }
    // Saturates rather than wraps on a timing file of absurd delays.
    clock_ = line->delayMicros > LatestMicros - clock_ ? LatestMicros : clock_ + line->delayMicros;
    ReplayStep step;
    step.atMicros = clock_;
    switch (line->kind) {
      case TimingLine::Kind::Header:
        continue;
      case TimingLine::Kind::LineError:
        step.kind = ReplayStep::Kind::LineError;
        return step;
      case TimingLine::Kind::PortLost:
        step.kind = ReplayStep::Kind::PortLost;
        return step;
      case TimingLine::Kind::PortBack:
        step.kind = ReplayStep::Kind::PortBack;
        return step;
      case TimingLine::Kind::Look:
        step.kind = ReplayStep::Kind::Look;
        step.point = line->point;
        step.received = line->count;
        return step;
      case TimingLine::Kind::Output:
        break;
    }
    pending_ = line->count;
    if (pending_ > 0) return outputStep();
  }
  return pacedStep();
}

ReplayStep CaptureReplay::outputStep() {
  // A long chunk is handed out in blocks, all at its time.
  buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(pending_, OutputBlock)));
  std::size_t have = 0;
  while (have < buffer_.size()) {
    const std::size_t got = data_(buffer_.data() + have, buffer_.size() - have);
    if (got == 0) {
      throw CaptureError(dataName_ + " ends after " + std::to_string(position_ + have) +
                         " characters, before all those that timing line " +
                         std::to_string(timing_->lineNumber()) +
                         " announces: the capture is truncated");
    }
    have += got;
  }
  pending_ -= buffer_.size();
  position_ += buffer_.size();
  ReplayStep step;
  step.atMicros = clock_;
  step.characters = buffer_;
  return step;
}

std::optional<ReplayStep> CaptureReplay::pacedStep() {
  buffer_.resize(PacedBlock);
  const std::size_t got = data_(buffer_.data(), buffer_.size());
  if (got == 0) return std::nullopt;
  buffer_.resize(got);
  ReplayStep step;
  step.paced = true;
  const auto index = static_cast<std::int64_t>(position_ - pacedFrom_);
  step.atMicros = clock_ + (index + 1) * 1000000 / LineCharactersPerSecond;
  step.characters = buffer_;
  position_ += got;
  return step;
}

}  // namespace rocof
