#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "link/line_settings.h"
#include "link/serial_device.h"
#include "platform/mark_parser.h"

namespace rocof {

// A serial port of Linux: a terminal device programmed with termios, locked
// against other programs, read by a background receiver thread. When the
// device goes away (a USB adapter unplugged, the other end of a
// pseudo-terminal closed) the receiver keeps trying to open the same path
// again with the same settings.
class LinuxSerialDevice final : public SerialDevice {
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
  void setReceiveTap(ReceiveTap* tap) override { tap_ = tap; }
  PortPresence presence() const override { return {losses_.load(), reopens_.load()}; }

  // How often the receiver has opened the device again after losing it.
  int reopenCount() const { return reopens_.load(); }

 private:
  struct OpenResult {
    int fd = -1;
    AttachOutcome outcome = AttachOutcome::Missing;
    std::string reason;
  };
  OpenResult openDevice(const std::string& path) const;
  void configure(int fd) const;
  void receive();
  bool readAvailable();
  // Programs a freshly opened device and starts receiving from it.
  void useDevice(int fd);
  void checkCounters();
  void loseDevice();
  bool waitForWake(int timeoutMs);
  void stopReceiver();

  std::map<int, std::string> devicePaths_;
  int reopenIntervalMs_;
  std::string path_;
  std::string attachFailure_;
  ReceiveQueue* queue_ = nullptr;
  ReceiveTap* tap_ = nullptr;
  LineSettings settings_;

  std::mutex fdMutex_;  // guards fd_ between the receiver and the viewer's thread
  int fd_ = -1;
  int wakePipe_[2] = {-1, -1};
  std::thread receiver_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> reopens_{0};
  std::atomic<int> losses_{0};
  MarkParser marks_;
  struct Counters {
    int overrun = 0;
    int bufferOverrun = 0;
  };
  std::optional<Counters> counters_;
  bool countersMissing_ = false;  // the driver keeps no error counters
};

}  // namespace rocof
