#include "replay/replay_session.h"

#include "capture/capture_error.h"
#include "platform/system_clock.h"

namespace rocof {
namespace {

ReadSome readerOf(InputFile& file) {
  return [&file](char* buffer, std::size_t capacity) { return file.read(buffer, capacity); };
}

// Forwards to the computer's clock: the clock of a replay without timing.
class ForwardedClock final : public Clock {
 public:
  explicit ForwardedClock(Clock& clock) : clock_(clock) {}
  LocalTime now() override { return clock_.now(); }
  std::int64_t unixMilliseconds() override { return clock_.unixMilliseconds(); }
  bool synchronized() override { return clock_.synchronized(); }
  void waitTick() override { clock_.waitTick(); }

 private:
  Clock& clock_;
};

}  // namespace

std::unique_ptr<ReplaySession> ReplaySession::open(const std::string& path,
                                                   std::optional<double> speed, Clock& systemClock,
                                                   std::string& problem) {
  std::unique_ptr<ReplaySession> session(new ReplaySession);
  session->systemClock_ = &systemClock;
  session->data_ = InputFile::open(path, problem);
  if (!session->data_) return nullptr;
  if (session->data_->size() == 0) {
    problem = "capture " + path + " is empty: there is nothing to replay";
    return nullptr;
  }
  const std::string timingPath = path + ".timing";
  bool missing = false;
  std::string timingProblem;
  session->timing_ = InputFile::open(timingPath, timingProblem, &missing);
  if (!session->timing_ && !missing) {
    problem = timingProblem;
    return nullptr;
  }

  std::int64_t startUnixMicros = 0;
  bool synchronized = false;  // a start taken from the file's time is no clock's
  bool looks = false;         // the timing tells where the live viewer looked
  try {
    if (session->timing_) {
      const TimingSummary summary = summarizeTiming(readerOf(*session->timing_), timingPath);
      if (summary.characters > session->data_->size()) {
        problem = timingPath + " announces " + std::to_string(summary.characters) +
                  " characters, but " + path + " holds only " +
                  std::to_string(session->data_->size()) +
                  ": the capture is truncated, or the timing file belongs to another";
        return nullptr;
      }
      startUnixMicros = summary.startUnixMicros;
      synchronized = summary.clockSynchronized;
      looks = summary.looks > 0;
      session->timing_->rewind();
      session->replay_ = std::make_unique<CaptureReplay>(readerOf(*session->timing_),
                                                         readerOf(*session->data_), path);
    } else {
      // Without timing, a capture played at full speed is taken to have
      // ended when its file was last written, at the line's rate.
      startUnixMicros =
          session->data_->modifiedUnixMicros() -
          static_cast<std::int64_t>(session->data_->size()) * 1000000 / LineCharactersPerSecond;
      session->replay_ = std::make_unique<CaptureReplay>(readerOf(*session->data_), path);
    }
  } catch (const CaptureError& error) {
    problem = error.what();
    return nullptr;
  }

  if (!speed || looks) {
    session->fast_ =
        std::make_unique<MaxSpeedReplay>(*session->replay_, startUnixMicros, nullptr, looks);
    if (speed) {
      session->pace_ = std::make_unique<RealTimePace>(*speed);
      session->fast_->setPace(session->pace_.get());
    }
    session->fast_->setName("replay of " + path);
    MaxSpeedReplay& fast = *session->fast_;
    session->clock_ = std::make_unique<ReplayClock>([&fast] { return fast.captureUnixMicros(); },
                                                    &localTimeOf, systemClock, synchronized);
    return session;
  }
  session->paced_ = std::make_unique<PtyReplay>(*session->replay_, *speed, startUnixMicros);
  session->paced_->setName("replay of " + path);
  if (!session->paced_->open(problem)) return nullptr;
  if (session->timing_) {
    PtyReplay& paced = *session->paced_;
    session->clock_ = std::make_unique<ReplayClock>([&paced] { return paced.captureUnixMicros(); },
                                                    &localTimeOf, systemClock, synchronized);
  } else {
    session->clock_ = std::make_unique<ForwardedClock>(systemClock);
  }
  return session;
}

SerialDevice& ReplaySession::device() {
  if (fast_) return *fast_;
  return *paced_;
}

void ReplaySession::setAtEnd(std::function<void()> atEnd) {
  if (fast_) {
    fast_->setAtEnd(std::move(atEnd));
  } else if (paced_) {
    paced_->setAtEnd(std::move(atEnd));
  }
}

bool ReplaySession::ended() const {
  return fast_ ? fast_->ended() : paced_->ended();
}

std::string ReplaySession::problem() const {
  return fast_ ? fast_->problem() : paced_->problem();
}

}  // namespace rocof
