#pragma once

#include <termios.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "link/line_settings.h"
#include "link/receive_tap.h"
#include "link/serial_device.h"
#include "platform/background_receiver.h"
#include "platform/mark_parser.h"
#include "platform/serial_device_claim.h"
#include "platform/wait_plan.h"

namespace rocof {

// A serial port of Linux: a terminal device programmed with termios and
// claimed against other programs (see SerialDeviceClaim). While the source
// keeps to the line's pace, the kernel keeps what arrives and the viewer's
// thread takes it into the queue whenever it looks at the queue or waits for
// characters; otherwise the background receiver stores each piece as it
// comes (see WaitPlan). The receiver also takes what arrived while nobody
// looked for a while.
//
// When the device goes away (a USB adapter unplugged, the other end of a
// pseudo-terminal closed) the receiver tries to open the same path again
// with the same settings, unless the device is gone for good. When the port
// is closed it gets back the settings it had when the viewer first opened
// it.
class LinuxSerialDevice final : public SerialDevice, private BackgroundReceiver::Device {
 public:
  static constexpr std::chrono::milliseconds DefaultReopenInterval{250};

  // Device paths by port number (1 for "COM1:", 2 for "COM2:"). A lost
  // device is looked for again every `reopenInterval`; every four of them
  // the receiver takes what arrived while nobody looked.
  explicit LinuxSerialDevice(std::map<int, std::string> devicePaths,
                             std::chrono::milliseconds reopenInterval = DefaultReopenInterval);
  ~LinuxSerialDevice() override;
  LinuxSerialDevice(const LinuxSerialDevice&) = delete;
  LinuxSerialDevice& operator=(const LinuxSerialDevice&) = delete;

  AttachOutcome attach(int portNumber, ReceiveQueue& queue) override;
  [[nodiscard]] std::string attachFailure() const override { return attachFailure_; }
  // The device's path, or the name it was given.
  [[nodiscard]] std::string deviceName(int portNumber) const override;
  // Names a port where the run tells of it (the demo relay on its
  // pseudo-terminal); it is still opened by its path.
  void nameAs(int portNumber, std::string name) { names_[portNumber] = std::move(name); }
  void program(const LineSettings& settings) override;
  ModemLines modemLines() override;
  void detach() override;
  void awaitCharacters(ReceiveQueue& queue, int count) override;
  void storeReceived(ReceiveQueue& queue) override;
  void setReceiveTap(ReceiveTap* tap) override { tap_ = tap; }
  void cycleLooked(CyclePoint point, const QueueLook& look) override {
    if (tap_) tap_->cycleLooked(point, look.received);
  }
  PortPresence presence() const override { return receiver_.presence(); }

  // How often the receiver has opened the device again after losing it.
  [[nodiscard]] int reopenCount() const { return receiver_.presence().back; }
  // How often the receiver has begun to look for the lost device.
  [[nodiscard]] int reopenAttempts() const { return receiver_.reopenAttempts(); }
  // Whether the device went away for good (a pseudo-terminal named by its
  // own path hung up), so that it is not looked for any more.
  [[nodiscard]] bool lostForGood() const { return claim_.goneForGood(); }

 private:
  // What a look at the device found.
  struct Look {
    int arrived = 0;
    bool lost = false;
  };
  // The most a wake-up of the eager receiver takes at once: a small piece,
  // so that on a flood the viewer's thread takes its window between pieces.
  static constexpr std::size_t EagerPiece = 16;

  // Starts reading a device freshly opened and programmed. Needs the lock.
  void startReading(bool pseudoTerminal, const termios& programmed);
  // Reads all the kernel holds into the queue, or `most` characters of it,
  // and on the end of the device, loses it. Needs the lock.
  Look lookAtDevice(std::size_t most = SIZE_MAX);
  // Tells the plan what a look found. Needs the lock.
  void noteLook(int arrived, int lacking);
  void setReadyCount(int count);
  void checkCounters();
  void signal(int eventFd);

  // What the receiver does for the device; with the lock, but for
  // reopenPause() and reopen().
  BackgroundReceiver::Watch watch() override;
  [[nodiscard]] bool received(const std::uint8_t* bytes, std::size_t count) override;
  [[nodiscard]] bool serviced(int fd, BackgroundReceiver::Wake wake) override;
  void lost() override;
  std::chrono::milliseconds reopenPause() override { return reopenInterval_; }
  [[nodiscard]] int reopen(int cancel) override;
  void back(int fd) override;

  std::map<int, std::string> devicePaths_;
  std::map<int, std::string> names_;
  std::chrono::milliseconds reopenInterval_;
  SerialDeviceClaim claim_;
  std::string attachFailure_;
  ReceiveQueue* queue_ = nullptr;
  ReceiveTap* tap_ = nullptr;  // sees what is read, for a capture
  LineSettings settings_;
  // The device a reopen opened and programmed, until it is the receiver's.
  struct Reopened {
    bool pseudoTerminal = false;
    termios programmed{};
  } reopened_;

  // The reading of the device, under the receiver's lock.
  termios programmed_{};
  bool pseudoTerminal_ = false;
  int readyCount_ = 1;    // VMIN as programmed
  bool waiting_ = false;  // the viewer's thread waits on the device
  int wanted_ = 0;        // ... for this many characters in the queue
  int arrived_ = 0;       // characters stored since the look began
  MarkParser marks_;
  WaitPlan plan_{WaitPlan::characterTime(LineSettings{})};
  std::atomic<bool> eager_{true};  // !plan_.paced(), for a look without the lock
  struct Counters {
    int overrun = 0;
    int bufferOverrun = 0;
  };
  std::optional<Counters> counters_;
  bool countersMissing_ = false;  // the driver keeps no error counters
  PortPresence toldPresence_;     // as the last wait that ended for a change found it

  int wakeFd_ = -1;  // the viewer's wait looks again: a wake, input, a device back
  BackgroundReceiver receiver_{*this, "serial keeper"};
};

}  // namespace rocof
