#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "capture/capture_replay.h"
#include "link/receive_tap.h"
#include "link/serial_device.h"
#include "platform/linux_serial_device.h"

namespace rocof {

// A capture played to the viewer in real time through a pseudo-terminal of
// its own: a thread writes the capture into the server side at its recorded
// pace (times `speed`), and the viewer reads the device through the normal
// serial path, which this device wraps. A pseudo-terminal carries no line
// errors, so the capture's line errors are marked in the queue beside it,
// once the receiver has taken every character before them.
class PtyReplay final : public SerialDevice, private ReceiveTap {
 public:
  PtyReplay(CaptureReplay& replay, double speed, std::int64_t startUnixMicros);
  ~PtyReplay() override;
  PtyReplay(const PtyReplay&) = delete;
  PtyReplay& operator=(const PtyReplay&) = delete;

  // Opens the pseudo-terminal; false with a sentence in `problem`.
  [[nodiscard]] bool open(std::string& problem);
  // Runs once when the whole capture has been played and what is left can
  // fill no wait of the viewer's: it ends the run.
  void setAtEnd(std::function<void()> atEnd) { atEnd_ = std::move(atEnd); }

  // The capture's time the replay has reached: the start plus the time
  // played, never beyond the next chunk still to come.
  [[nodiscard]] std::int64_t captureUnixMicros() const;
  [[nodiscard]] bool ended() const { return ended_; }
  // Why the replay ended early (a capture that changed while it played).
  [[nodiscard]] std::string problem() const;

  AttachOutcome attach(int portNumber, ReceiveQueue& queue) override;
  [[nodiscard]] std::string attachFailure() const override { return inner_->attachFailure(); }
  // What the record says the viewer listens on (the pseudo-terminal is the
  // replay's own business).
  [[nodiscard]] std::string deviceName(int) const override { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  void program(const LineSettings& settings) override;
  ModemLines modemLines() override { return inner_->modemLines(); }
  // The capture's own losses and returns of its port, as they are played.
  PortPresence presence() const override { return {lost_.load(), back_.load()}; }
  void detach() override;
  void awaitCharacters(ReceiveQueue& queue, int count) override;
  void storeReceived(ReceiveQueue& queue) override { inner_->storeReceived(queue); }

 private:
  void play();
  [[nodiscard]] bool writeOut(const char* data, std::size_t size);
  void sleepUntilCapture(std::int64_t captureMicros);
  void setNextDue(std::int64_t captureMicros);
  // Waits (a little at most) until the device has handed the queue all
  // that was written.
  void awaitDelivered();
  void markLineError();

  void started(const LineSettings&) override {}
  void received(const std::uint8_t* characters, std::size_t count) override;
  void lineError() override {}
  void portLost() override {}
  void portBack() override {}

  CaptureReplay& replay_;
  double speed_;
  std::int64_t startUnixMicros_;
  int serverFd_ = -1;
  std::unique_ptr<LinuxSerialDevice> inner_;
  ReceiveQueue* queue_ = nullptr;
  std::function<void()> atEnd_;
  std::string name_ = "replay";

  std::thread player_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> delivered_{0};
  std::atomic<int> lost_{0};
  std::atomic<int> back_{0};
  bool ended_ = false;

  mutable std::mutex mutex_;
  std::chrono::steady_clock::time_point began_{};
  bool playing_ = false;
  std::int64_t nextDue_ = 0;  // capture time of the chunk the player waits to write
  std::string problem_;
};

}  // namespace rocof
