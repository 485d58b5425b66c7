#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "link/receive_queue.h"
#include "link/serial_device.h"

namespace rocof::testing {

// A serial device driven by a script. Each time the viewer waits for
// characters, the next step of the script runs: it usually delivers some
// characters to the queue as the receiver would. When the script is used up
// the device calls `whenExhausted` (tests end the run there).
class ScriptedSerialDevice final : public SerialDevice {
 public:
  using Step = std::function<void(ReceiveQueue&)>;

  AttachOutcome outcome = AttachOutcome::Attached;
  std::string failure = "the device is missing";
  std::string advice;  // what it adds when the handshake lines stay down
  // Handshake lines per test; the last entry repeats.
  std::vector<ModemLines> lineSequence{ModemLines{true, true, true}};
  std::function<void()> whenExhausted;
  // What presence() reports; a script step may change it.
  PortPresence portPresence;

  // Recorded behaviour.
  int attachedPort = 0;
  int attachCount = 0;
  int detachCount = 0;
  int modemTests = 0;
  std::vector<LineSettings> programmed;
  bool attached = false;
  int waits = 0;
  // The poll cycle's looks at the queue, in order.
  std::vector<std::pair<CyclePoint, QueueLook>> looks;

  void then(Step step) { script_.push_back(std::move(step)); }
  // Characters arriving without errors.
  void thenDeliver(const std::string& characters);
  // One character arriving with a framing error.
  void thenDeliverWithLineError(std::uint8_t character);
  // Characters that arrive while the port is being programmed (during the
  // handshake wait).
  std::string duringProgramming;

  AttachOutcome attach(int portNumber, ReceiveQueue& queue) override;
  std::string attachFailure() const override {
    return outcome == AttachOutcome::Attached ? std::string() : failure;
  }
  std::string deviceName(int portNumber) const override {
    return "/dev/scripted" + std::to_string(portNumber);
  }
  std::string handshakeAdvice() const override { return advice; }
  void program(const LineSettings& settings) override;
  ModemLines modemLines() override;
  void detach() override;
  void awaitCharacters(ReceiveQueue& queue, int count) override;
  PortPresence presence() const override { return portPresence; }
  void cycleLooked(CyclePoint point, const QueueLook& look) override {
    looks.emplace_back(point, look);
  }

 private:
  std::deque<Step> script_;
  ReceiveQueue* queue_ = nullptr;
};

}  // namespace rocof::testing
