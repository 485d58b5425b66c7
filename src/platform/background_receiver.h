#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "link/serial_device.h"

namespace rocof {

// The background receiver that a serial device runs while it is
// programmed: a thread that sleeps in poll() on the device's descriptor,
// reads what comes in pieces as large as the device allows and hands the
// bytes to the device (which stores the characters in the receive queue
// under the queue's rules), and, when the device goes away, closes the
// descriptor and asks the device to open it again after a pause, until it is
// stopped. It holds the descriptor: nothing else closes or replaces it.
//
// One lock guards the descriptor and all that the device does with it. The
// device's hooks run on the receiver's thread with the lock held, except
// reopenPause() and reopen(), which may take long; the viewer's thread takes
// the lock to read the descriptor itself or to change what the receiver
// waits for. The receiver never holds it while it sleeps.
class BackgroundReceiver {
 public:
  // What the receiver does with the open descriptor until it wakes next.
  struct Watch {
    // Read what comes as it comes. When false the descriptor is left alone
    // (the viewer's thread reads it).
    bool read = true;
    // Wake when the descriptor takes bytes to send.
    bool write = false;
    // The most a wake-up reads: a small piece, so that on a flood the
    // viewer's thread takes its window between two of them. At the end of
    // the device all that is left is read at once.
    std::size_t piece = SIZE_MAX;
    // Wake after this long without anything to do; never when empty.
    std::optional<std::chrono::milliseconds> idle;
  };

  // What woke the receiver while the descriptor stayed open.
  enum class Wake {
    Read,   // a piece was read
    Other,  // the descriptor takes bytes to send, or the receiver was roused
    Idle,   // the idle time of the watch passed
  };

  // What a device does for its receiver.
  class Device {
   public:
    virtual ~Device() = default;
    // What to wait for before the receiver sleeps.
    virtual Watch watch() = 0;
    // Bytes as read: store the characters they carry. False when the stream
    // is beyond repair; the descriptor is then dropped as if lost.
    virtual bool received(const std::uint8_t* bytes, std::size_t count) = 0;
    // After every wake-up while the descriptor is open; false when the
    // device turned out to be gone.
    virtual bool serviced(int /*fd*/, Wake /*wake*/) { return true; }
    // The descriptor was lost and has been closed; presence() counts it.
    virtual void lost() {}
    // How long to wait before the next attempt to open the device again.
    virtual std::chrono::milliseconds reopenPause() = 0;
    // Opens the device again: a descriptor ready to receive from, or -1.
    // `cancel` becomes readable when the receiver is being stopped; an open
    // that takes time watches it.
    virtual int reopen(int cancel) = 0;
    // The device opened again is the receiver's from now on; presence()
    // counts it.
    virtual void back(int /*fd*/) {}
  };

  // `threadName` names the thread for top, ps and the benchmarks (at most
  // 15 characters).
  BackgroundReceiver(Device& device, std::string threadName);
  ~BackgroundReceiver();
  BackgroundReceiver(const BackgroundReceiver&) = delete;
  BackgroundReceiver& operator=(const BackgroundReceiver&) = delete;

  // Takes the descriptor of an attached device; nothing is received yet.
  void hold(int fd);
  // Starts receiving on a thread of its own.
  void start();
  // Stops the thread and hands back the descriptor, still open, or -1 when
  // the device is away.
  int stop();

  // The lock: while it is held, the descriptor stays as it is and no hook
  // of the device runs.
  std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
  // The descriptor, or -1 while the device is away. Needs the lock.
  int descriptor() const { return fd_; }
  // Runs `use` with the descriptor (-1 while the device is away) under the
  // lock.
  template <typename Use>
  auto withDescriptor(Use&& use) {
    std::lock_guard held(mutex_);
    return use(fd_);
  }

  // Reads what the descriptor holds now, `most` bytes at most, and hands it
  // to the device. False when the device went away (an end of stream, a
  // read error) or the device found its stream beyond repair. Needs the
  // lock.
  bool readHeld(std::size_t most = SIZE_MAX);
  // The device turned out to be gone: closes the descriptor, tells the
  // device, and has the receiver open it again after a pause. Needs the
  // lock.
  void lose();
  // Has the receiver ask the device again what to watch.
  void rouse();

  // The losses and returns of the device so far.
  PortPresence presence() const { return {lost_.load(), back_.load()}; }
  // The attempts to open the lost device again so far, each counted as it begins.
  int reopenAttempts() const { return attempts_.load(); }

 private:
  void run();
  // Handles what the poll found on the open descriptor. Needs the lock.
  void service(int fd, const Watch& watch, short events, bool idle);
  // Takes the device opened again. Needs the lock.
  void takeBack(int fd);
  bool waitForStop(std::chrono::milliseconds pause);

  Device& device_;
  const std::string threadName_;
  std::mutex mutex_;
  int fd_ = -1;
  int stopFd_ = -1;   // readable once the receiver is to stop
  int rouseFd_ = -1;  // readable when the receiver is to ask the device again
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> lost_{0};
  std::atomic<int> back_{0};
  std::atomic<int> attempts_{0};
};

}  // namespace rocof
