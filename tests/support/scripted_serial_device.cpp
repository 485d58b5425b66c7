#include "support/scripted_serial_device.h"

#include <algorithm>

namespace rocof::testing {

void ScriptedSerialDevice::thenDeliver(const std::string& characters) {
  then([characters](ReceiveQueue& queue) {
    for (char c : characters) queue.receive(static_cast<std::uint8_t>(c), false);
  });
}

void ScriptedSerialDevice::thenDeliverWithLineError(std::uint8_t character) {
  then([character](ReceiveQueue& queue) { queue.receive(character, true); });
}

AttachOutcome ScriptedSerialDevice::attach(int portNumber, ReceiveQueue& queue) {
  ++attachCount;
  attachedPort = portNumber;
  queue_ = &queue;
  attached = outcome == AttachOutcome::Attached;
  return outcome;
}

void ScriptedSerialDevice::program(const LineSettings& settings) {
  programmed.push_back(settings);
  for (char c : duringProgramming) queue_->receive(static_cast<std::uint8_t>(c), false);
}

ModemLines ScriptedSerialDevice::modemLines() {
  const std::size_t index = std::min(static_cast<std::size_t>(modemTests), lineSequence.size() - 1);
  ++modemTests;
  return lineSequence[index];
}

void ScriptedSerialDevice::detach() {
  ++detachCount;
  attached = false;
}

void ScriptedSerialDevice::awaitCharacters(ReceiveQueue& queue, int /*count*/) {
  ++waits;
  if (script_.empty()) {
    if (whenExhausted) whenExhausted();
    return;
  }
  Step step = std::move(script_.front());
  script_.pop_front();
  step(queue);
}

}  // namespace rocof::testing
