#pragma once

#include <functional>
#include <optional>

#include "common/clock.h"
#include "common/text.h"
#include "link/line_settings.h"
#include "link/receive_queue.h"
#include "link/receive_window.h"
#include "link/serial_device.h"

namespace rocof {

// What the idle check says of a wait for characters that was woken early.
enum class WaitVerdict {
  KeepWaiting,
  GiveUp,  // the wait ends without its characters
};

// The viewer's only input: channel 1 on a serial port, received into a
// 256-character queue in the background.
class SerialLink {
 public:
  SerialLink(SerialDevice& device, Clock& clock) : device_(device), clock_(clock) {}

  // Opens the channel; raises BadFileMode, BadDescription, ChannelAlreadyOpen,
  // DeviceUnavailable or DeviceTimeout (ErrorCode).
  void openLink(int channel, const Text& description, const Text& accessMode, int recordLength);
  // Closes the channel when it is open.
  void closeLink(int channel);
  [[nodiscard]] bool isOpen() const { return open_; }

  // The waiting count, 0 to 255; raises BadFileNumber for a channel that
  // is not open.
  int charactersWaiting(int channel);
  // Takes n characters, oldest first, waiting as long as it takes; raises a
  // pending DeviceIoError or QueueOverflow (InvalidOperation for a negative n,
  // BadFileNumber for a closed channel).
  // Nothing when the idle check gave the wait up; what was taken by then is
  // gone.
  std::optional<Text> readCharacters(int channel, int count);

  // Throws away what is already waiting: at most 255 characters, and after
  // an overflow also what came before the characters lost. False when the
  // idle check gave a wait up.
  bool drainReceiveQueue();
  // Waits until 62 characters are waiting and takes exactly those; nothing
  // when the idle check gave the wait up, the characters left waiting.
  std::optional<Text> fillReceiveWindow();

  // Runs whenever a wait for characters is woken before enough have come:
  // the place to look at an end request or a resized terminal. Its verdict
  // says whether the wait goes on.
  void setIdleCheck(std::function<WaitVerdict()> check) { idleCheck_ = std::move(check); }

  ReceiveQueue& queue() { return queue_; }

 private:
  void checkChannel(int channel) const;
  // Waits for `count` characters; false when the idle check gave up.
  [[nodiscard]] bool awaitCharacters(int count);
  void handshakeWait();

  SerialDevice& device_;
  Clock& clock_;
  ReceiveQueue queue_;
  LineSettings settings_;
  bool open_ = false;
  std::function<WaitVerdict()> idleCheck_;
};

}  // namespace rocof
