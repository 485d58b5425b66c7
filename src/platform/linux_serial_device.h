#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "link/line_settings.h"
#include "link/serial_device.h"
#include "platform/background_receiver.h"
#include "platform/mark_parser.h"

namespace rocof {

// A serial port of Linux: a terminal device programmed with termios, locked
// against other programs, read by a background receiver thread. When the
// device goes away (a USB adapter unplugged, the other end of a
// pseudo-terminal closed) the receiver keeps trying to open the same path
// again with the same settings.
class LinuxSerialDevice final : public SerialDevice, private BackgroundReceiver::Device {
 public:
  static constexpr std::chrono::milliseconds DefaultReopenInterval{250};

  // Device paths by port number (1 for "COM1:", 2 for "COM2:"). A lost
  // device is looked for again every `reopenInterval`.
  explicit LinuxSerialDevice(std::map<int, std::string> devicePaths,
                             std::chrono::milliseconds reopenInterval = DefaultReopenInterval);
  ~LinuxSerialDevice() override;
  LinuxSerialDevice(const LinuxSerialDevice&) = delete;
  LinuxSerialDevice& operator=(const LinuxSerialDevice&) = delete;

  AttachOutcome attach(int portNumber, ReceiveQueue& queue) override;
  std::string attachFailure() const override { return attachFailure_; }
  std::string deviceName(int portNumber) const override;
  void program(const LineSettings& settings) override;
  ModemLines modemLines() override;
  void detach() override;
  void awaitCharacters(ReceiveQueue& queue, int count) override;

  // How often the receiver has opened the device again after losing it.
  int reopenCount() const { return receiver_.reopenCount(); }

 private:
  struct OpenResult {
    int fd = -1;
    AttachOutcome outcome = AttachOutcome::Missing;
    std::string reason;
  };
  OpenResult openDevice(const std::string& path) const;
  void configure(int fd) const;
  // Programs a freshly opened device for receiving.
  void useDevice(int fd);
  void checkCounters(int fd);

  // The receiver's side.
  bool received(const std::uint8_t* bytes, std::size_t count) override;
  bool serviced(int fd) override;
  std::chrono::milliseconds reopenPause() override { return reopenInterval_; }
  int reopen(int cancel) override;

  std::map<int, std::string> devicePaths_;
  std::chrono::milliseconds reopenInterval_;
  std::string path_;
  std::string attachFailure_;
  ReceiveQueue* queue_ = nullptr;
  LineSettings settings_;
  MarkParser marks_;
  struct Counters {
    int overrun = 0;
    int bufferOverrun = 0;
  };
  std::optional<Counters> counters_;
  bool countersMissing_ = false;  // the driver keeps no error counters
  BackgroundReceiver receiver_{*this};
};

}  // namespace rocof
