#include "link/serial_link.h"

#include <algorithm>

#include "common/run_time_error.h"
#include "link/port_description.h"

namespace rocof {
namespace {

constexpr int ViewerChannel = 1;

// A time-out in ms gives this many tests of the handshake lines.
int handshakeTests(int timeout) {
  return (timeout / 50) | 1;
}

}  // namespace

void SerialLink::openLink(int channel, const Text& description, const Text& accessMode,
                          int /*recordLength*/) {
  if (!isAccessModeLetter(accessMode)) raiseError(ErrorCode::BadFileMode);
  const auto port = portNumberOf(description);
  if (!port) raiseError(ErrorCode::BadDescription);
  if (open_) raiseError(ErrorCode::ChannelAlreadyOpen);
  if (channel != ViewerChannel) raiseError(ErrorCode::BadFileNumber);

  switch (device_.attach(*port, queue_)) {
    case AttachOutcome::Attached:
      break;
    case AttachOutcome::Missing:
      raiseError(ErrorCode::DeviceUnavailable);
    case AttachOutcome::Busy:
      raiseError(ErrorCode::ChannelAlreadyOpen);
  }
  queue_.clear();
  const auto settings = parseLineSettings(description);
  if (!settings) {
    device_.detach();
    raiseError(ErrorCode::BadDescription);
  }
  settings_ = *settings;
  device_.program(settings_);
  handshakeWait();
  open_ = true;
}

void SerialLink::handshakeWait() {
  const int tests =
      handshakeTests(std::max({settings_.ctsTimeout, settings_.dsrTimeout, settings_.cdTimeout}));
  for (int test = 0; test < tests; ++test) {
    const ModemLines lines = device_.modemLines();
    if ((lines.cts || settings_.ctsTimeout == 0) && (lines.dsr || settings_.dsrTimeout == 0) &&
        (lines.cd || settings_.cdTimeout == 0)) {
      return;
    }
    clock_.waitTick();
  }
  device_.detach();
  raiseError(ErrorCode::DeviceTimeout);
}

void SerialLink::closeLink(int channel) {
  if (!open_ || channel != ViewerChannel) return;
  device_.detach();
  open_ = false;
}

void SerialLink::checkChannel(int channel) const {
  if (!open_ || channel != ViewerChannel) raiseError(ErrorCode::BadFileNumber);
}

int SerialLink::charactersWaiting(int channel) {
  checkChannel(channel);
  device_.storeReceived(queue_);
  return queue_.charactersWaiting();
}

bool SerialLink::awaitCharacters(int count) {
  device_.awaitCharacters(queue_, count);
  if (queue_.count() >= count || !idleCheck_) return true;
  return idleCheck_() == WaitVerdict::KeepWaiting;
}

std::optional<Text> SerialLink::readCharacters(int channel, int count) {
  checkChannel(channel);
  if (count < 0) raiseError(ErrorCode::InvalidOperation);
  Text taken;
  taken.reserve(static_cast<std::size_t>(count));
  while (static_cast<int>(taken.size()) < count) {
    if (const int error = queue_.takePendingError(); error != 0) raiseError(error);
    if (queue_.count() == 0) {
      if (!awaitCharacters(1)) return std::nullopt;
      continue;
    }
    taken.push_back(static_cast<char>(queue_.takeCharacter()));
  }
  return taken;
}

bool SerialLink::drainReceiveQueue() {
  checkChannel(ViewerChannel);
  device_.storeForCycle(queue_, CyclePoint::Drain);
  const QueueLook look = queue_.look();
  device_.cycleLooked(CyclePoint::Drain, look);
  const int waiting = std::min(look.waiting, ReceiveQueue::WaitingCountLimit);
  if (waiting == 0) return true;
  if (!readCharacters(ViewerChannel, waiting)) return false;
  // After an overflow, the character that the limit of 255 leaves behind
  // came before the lost ones: a window that began with it would join two
  // distant parts of the stream into one report. It goes with the rest.
  if (const int stale = queue_.charactersBeforeLoss(); stale > 0) {
    return readCharacters(ViewerChannel, stale).has_value();
  }
  return true;
}

std::optional<Text> SerialLink::fillReceiveWindow() {
  checkChannel(ViewerChannel);
  for (;;) {
    device_.storeForCycle(queue_, CyclePoint::Window);
    const QueueLook look = queue_.look();
    if (look.waiting >= ReceiveWindowLength) {
      device_.cycleLooked(CyclePoint::Window, look);
      break;
    }
    if (!awaitCharacters(ReceiveWindowLength)) return std::nullopt;
  }
  return readCharacters(ViewerChannel, ReceiveWindowLength);
}

}  // namespace rocof
