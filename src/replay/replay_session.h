#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "capture/capture_replay.h"
#include "capture/max_speed_replay.h"
#include "capture/replay_clock.h"
#include "common/clock.h"
#include "link/serial_device.h"
#include "platform/input_file.h"
#include "replay/pty_replay.h"
#include "replay/real_time_pace.h"

namespace rocof {

// A capture to be played, checked before the run: FILE and, when it is
// there, FILE.timing beside it. It gives the serial device that plays it and
// the clock the viewer reads while it plays. A capture whose timing tells
// where the live viewer looked at its queue is played to those looks, at
// any speed (MaxSpeedReplay, with a pace unless at full speed); any other
// at full speed as fast as the viewer takes it, and in real time through a
// pseudo-terminal (PtyReplay).
class ReplaySession {
 public:
  // `speed`: how many times faster than recorded; nullopt for as fast as
  // the viewer takes it. nullptr with a sentence in `problem` for a capture
  // that cannot be played: not readable, empty, or a timing file that does
  // not match it.
  [[nodiscard]] static std::unique_ptr<ReplaySession> open(const std::string& path,
                                                           std::optional<double> speed,
                                                           Clock& systemClock,
                                                           std::string& problem);

  SerialDevice& device();
  Clock& clock() { return *clock_; }
  // Runs once at the end of the capture; it ends the run.
  void setAtEnd(std::function<void()> atEnd);
  // The capture played to its end.
  [[nodiscard]] bool ended() const;
  // Why the replay stopped before its end; empty otherwise.
  [[nodiscard]] std::string problem() const;

 private:
  ReplaySession() = default;

  std::unique_ptr<InputFile> data_;
  std::unique_ptr<InputFile> timing_;
  std::unique_ptr<CaptureReplay> replay_;
  std::unique_ptr<RealTimePace> pace_;
  std::unique_ptr<MaxSpeedReplay> fast_;
  std::unique_ptr<PtyReplay> paced_;
  std::unique_ptr<Clock> clock_;
  Clock* systemClock_ = nullptr;
};

}  // namespace rocof
