#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "capture/capture_replay.h"
#include "capture/replay_pace.h"
#include "link/serial_device.h"

namespace rocof {

// A capture played as fast as the viewer takes it, and the same every time.
//
// When the capture tells where the live viewer's poll cycle looked at its
// queue (`followLooks`: its timing has L lines), each look of the replaying
// viewer gets what the live one had received by then, so that its drain
// throws away the same characters and it takes the same windows, with the
// same line errors and overflows; at each look the capture's time is that of
// the live look. A port lost or back while a window is still short ends the
// delivery there, so that the viewer notices it where the live one did.
//
// Otherwise, whenever the viewer waits for characters, the next characters
// of the capture arrive, just as many as it waits for, as if processing took
// no time, and the capture's time is that of the last character handed over.
//
// With a pace (setPace), the same looks are taken at the capture's pace:
// a window's look waits (in the viewer's wait for characters, which a wake
// ends) until its live time has come, and so do the characters after the
// last look. The clock then runs with the pace between the looks.
//
// When the capture cannot fill a wait any more, `atEnd` runs (it ends the
// run).
class MaxSpeedReplay final : public SerialDevice {
 public:
  MaxSpeedReplay(CaptureReplay& replay, std::int64_t startUnixMicros, std::function<void()> atEnd,
                 bool followLooks = false)
      : replay_(replay),
        startUnixMicros_(startUnixMicros),
        atEnd_(std::move(atEnd)),
        followLooks_(followLooks) {}

  AttachOutcome attach(int portNumber, ReceiveQueue& queue) override;
  [[nodiscard]] std::string attachFailure() const override { return {}; }
  // "replay of FILE" once named: what the record says the viewer listens on.
  [[nodiscard]] std::string deviceName(int) const override { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  void program(const LineSettings&) override {}
  ModemLines modemLines() override { return ModemLines{true, true, true}; }
  void detach() override {}
  void awaitCharacters(ReceiveQueue& queue, int count) override;
  void storeForCycle(ReceiveQueue& queue, CyclePoint point) override;
  void cycleLooked(CyclePoint point, const QueueLook& look) override;

  void setAtEnd(std::function<void()> atEnd) { atEnd_ = std::move(atEnd); }
  // Plays at `pace` rather than as fast as the viewer takes it; only for a
  // capture that tells where the live viewer looked.
  void setPace(ReplayPace* pace) { pace_ = pace; }
  // Safe to read from any thread.
  [[nodiscard]] std::int64_t captureUnixMicros() const;
  PortPresence presence() const override { return presence_; }
  [[nodiscard]] bool ended() const { return ended_; }
  // Why the replay ended early (a capture that changed while it played);
  // empty otherwise.
  const std::string& problem() const { return problem_; }

 private:
  // A step read from the capture and not yet handed over.
  struct Held {
    ReplayStep step;  // its characters are in `text`
    std::string text;
    std::size_t next = 0;
  };
  // A look of the live viewer, not yet taken by the replaying one.
  struct Look {
    std::uint64_t received = 0;
    std::int64_t atMicros = 0;
  };
  enum class Delivered { Character, LineError, Presence, Nothing, NotYet };

  // Reads the capture's next step; false at its end (or a problem).
  [[nodiscard]] bool readAhead();
  // The capture's next step, or none at its end or when it cannot be
  // played (then problem_ says why).
  [[nodiscard]] std::optional<ReplayStep> nextStep();
  // With a pace: whether a step waits until its time has come.
  enum class Pacing { None, IfDue, Wait };
  // Hands over the next step, or the next character of one. With a pace and
  // `pacing`, only once its time has come (IfDue), or waiting for it (Wait);
  // NotYet when it has not come (or a wake came first).
  Delivered deliverOne(ReceiveQueue& queue, Pacing pacing = Pacing::None);
  // When the next step is due; nothing at the capture's end.
  [[nodiscard]] std::optional<std::int64_t> nextStepTime();
  // Whether the next step may come before the window's look: not a
  // character that would let the viewer take its window early.
  [[nodiscard]] bool mayComeEarly(const ReceiveQueue& queue);

  CaptureReplay& replay_;
  std::int64_t startUnixMicros_;
  std::function<void()> atEnd_;
  bool followLooks_;
  ReplayPace* pace_ = nullptr;
  std::string name_ = "replay";
  std::deque<Held> held_;
  std::deque<Look> looks_;
  std::uint64_t delivered_ = 0;  // characters handed to the queue
  bool finished_ = false;        // the capture has no more steps
  std::atomic<std::int64_t> micros_{0};
  std::atomic<std::int64_t> nextDue_{0};  // with a pace: the time of what comes next
  PortPresence presence_;
  PortPresence told_;  // as the last wait that ended for a change found it
  bool ended_ = false;
  std::string problem_;
};

}  // namespace rocof
