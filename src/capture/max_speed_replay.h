#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "capture/capture_replay.h"
#include "link/serial_device.h"

namespace rocof {

// A capture played as fast as the viewer takes it, and the same every time:
// whenever the viewer waits for characters, the next characters of the
// capture arrive, just as many as it waits for, as if processing took no
// time. The capture's time is that of the last character handed over. When
// the capture cannot fill a wait any more, `atEnd` runs (it ends the run).
class MaxSpeedReplay final : public SerialDevice {
 public:
  MaxSpeedReplay(CaptureReplay& replay, std::int64_t startUnixMicros, std::function<void()> atEnd)
      : replay_(replay), startUnixMicros_(startUnixMicros), atEnd_(std::move(atEnd)) {}

  AttachOutcome attach(int portNumber, ReceiveQueue& queue) override;
  std::string attachFailure() const override { return {}; }
  // "replay of FILE" once named: what the record says the viewer listens on.
  std::string deviceName(int) const override { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  void program(const LineSettings&) override {}
  ModemLines modemLines() override { return ModemLines{true, true, true}; }
  void detach() override {}
  void awaitCharacters(ReceiveQueue& queue, int count) override;

  void setAtEnd(std::function<void()> atEnd) { atEnd_ = std::move(atEnd); }
  // Safe to read from any thread.
  std::int64_t captureUnixMicros() const {
    return startUnixMicros_ + micros_.load(std::memory_order_relaxed);
  }
  PortPresence presence() const override { return presence_; }
  bool ended() const { return ended_; }
  // Why the replay ended early (a capture that changed while it played);
  // empty otherwise.
  const std::string& problem() const { return problem_; }

 private:
  bool advance(ReceiveQueue& queue);
  void end();

  CaptureReplay& replay_;
  std::int64_t startUnixMicros_;
  std::function<void()> atEnd_;
  std::string name_ = "replay";
  ReplayStep step_;
  std::size_t next_ = 0;  // the step's next character
  std::atomic<std::int64_t> micros_{0};
  PortPresence presence_;
  bool ended_ = false;
  std::string problem_;
};

}  // namespace rocof
