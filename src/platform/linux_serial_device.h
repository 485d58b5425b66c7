#pragma once

#include <termios.h>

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
#include "platform/serial_device_claim.h"
#include "platform/wait_plan.h"

namespace rocof {

// A serial port of Linux: a terminal device programmed with termios and
// claimed against other programs (see SerialDeviceClaim). While the source
// keeps to the line's pace, the kernel keeps what arrives and the viewer's
// thread takes it into the queue whenever it looks at the queue or waits for
// characters; otherwise a background keeper stores each piece as it comes
// (see WaitPlan). The keeper also takes what arrived while nobody looked for
// a while.
//
// When the device goes away (a USB adapter unplugged, the other end of a
// pseudo-terminal closed) the keeper tries to open the same path again with
// the same settings, except for a pseudo-terminal named by its own path: that
// one is gone for good, and its name goes to the next program that asks for
// a pseudo-terminal. A terminal that is the viewer's own or another session's
// is never taken, neither at the start nor later. When the port is closed it
// gets back the settings it had when the viewer first opened it.
class LinuxSerialDevice final : public SerialDevice {
 public:
  static constexpr std::chrono::milliseconds DefaultReopenInterval{250};

  // Device paths by port number (1 for "COM1:", 2 for "COM2:"). A lost
  // device is looked for again every `reopenInterval`; every four of them
  // the keeper takes what arrived while nobody looked.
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
  void storeReceived(ReceiveQueue& queue) override;
  void setReceiveTap(ReceiveTap* tap) override { tap_ = tap; }
  PortPresence presence() const override { return {losses_.load(), reopens_.load()}; }

  // How often the keeper has opened the device again after losing it.
  int reopenCount() const { return reopens_.load(); }
  // Whether the device went away for good (a pseudo-terminal named by its
  // own path hung up), so that it is not looked for any more.
  bool lostForGood() const { return claim_.goneForGood(); }

 private:
  // What a look at the device found.
  struct Look {
    int arrived = 0;
    bool lost = false;
  };
  // Programs a freshly opened device and takes it as the one to read.
  void useDevice(int fd, bool pseudoTerminal);
  // The most a look of the eager reader takes at once: a small piece, so
  // that on a flood the viewer's thread takes its window between pieces.
  static constexpr std::size_t EagerPiece = 16;
  // Reads all the kernel holds into the queue, or `most` characters of it.
  // Needs mutex_.
  Look readAvailable(std::size_t most = SIZE_MAX);
  // readAvailable, and on the end of the device, loses it. Needs mutex_.
  Look lookAtDevice(std::size_t most = SIZE_MAX);
  // Tells the plan what a look found. Needs mutex_.
  void noteLook(int arrived, int lacking);
  void setReadyCount(int count);
  void checkCounters();
  void loseDevice();
  void keep();
  // The keeper's look while it reads every piece as it comes.
  void takePiece(short events);
  void reopen();
  void rouseKeeper();
  void stopKeeper();
  void signal(int eventFd);

  std::map<int, std::string> devicePaths_;
  std::chrono::milliseconds reopenInterval_;
  SerialDeviceClaim claim_;
  std::string attachFailure_;
  ReceiveQueue* queue_ = nullptr;
  ReceiveTap* tap_ = nullptr;  // sees what is read, for a capture
  LineSettings settings_;
  termios programmed_{};

  std::mutex mutex_;  // the device and its reading, between the viewer's thread and the keeper
  int fd_ = -1;
  bool pseudoTerminal_ = false;
  int readyCount_ = 1;    // VMIN as programmed
  bool waiting_ = false;  // the viewer's thread waits on the device
  int wanted_ = 0;        // ... for this many characters in the queue
  MarkParser marks_;
  WaitPlan plan_{WaitPlan::characterTime(LineSettings{})};
  std::atomic<bool> eager_{true};  // !plan_.paced(), for a look without mutex_
  struct Counters {
    int overrun = 0;
    int bufferOverrun = 0;
  };
  std::optional<Counters> counters_;
  bool countersMissing_ = false;  // the driver keeps no error counters

  int wakeFd_ = -1;    // the viewer's wait looks again: a wake, input, a device back
  int keeperFd_ = -1;  // the keeper looks again: to read eagerly, or to stop
  std::atomic<bool> stopping_{false};
  std::thread keeper_;
  std::atomic<int> reopens_{0};
  std::atomic<int> losses_{0};
  PortPresence toldPresence_;  // as the last wait that ended for a change found it; needs mutex_
};

}  // namespace rocof
