#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace rocof {

// The background receiver that a serial device runs while it is
// programmed: a thread that sleeps in poll() on the device's descriptor,
// hands every byte read to the device (which stores the characters in the
// receive queue under the queue's rules), and, when the device goes away,
// closes the descriptor and asks the device to open it again after a pause,
// until it is stopped.
class BackgroundReceiver {
 public:
  // What a device does for its receiver. All of it runs on the receiver's
  // thread.
  class Device {
   public:
    virtual ~Device() = default;
    // Bytes as read: store the characters they carry. False when the stream
    // is beyond repair; the descriptor is then dropped as if lost.
    virtual bool received(const std::uint8_t* bytes, std::size_t count) = 0;
    // After every wake-up while the descriptor is open; false when the
    // device turned out to be gone.
    virtual bool serviced(int /*fd*/) { return true; }
    // Whether the device has bytes to send once the descriptor takes them.
    virtual bool wantsToWrite() const { return false; }
    // The descriptor was lost and has been closed.
    virtual void lost() {}
    // How long to wait before the next attempt to open the device again.
    virtual std::chrono::milliseconds reopenPause() = 0;
    // Opens the device again: a descriptor ready to receive from, or -1.
    // `cancel` becomes readable when the receiver is being stopped; an open
    // that takes time watches it.
    virtual int reopen(int cancel) = 0;
  };

  explicit BackgroundReceiver(Device& device) : device_(device) {}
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

  // Runs `use` with the descriptor (-1 while the device is away), held
  // against the receiver, which never closes it meanwhile.
  template <typename Use>
  auto withDescriptor(Use&& use) {
    std::lock_guard lock(mutex_);
    return use(fd_);
  }

  // How often the device has been opened again after it was lost.
  int reopenCount() const { return reopens_.load(); }

 private:
  void run();
  bool readAvailable(int fd);
  void lose();
  bool waitForStop(std::chrono::milliseconds pause);

  Device& device_;
  std::mutex mutex_;  // guards fd_ between the receiver and the viewer's thread
  int fd_ = -1;
  int wakePipe_[2] = {-1, -1};
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> reopens_{0};
};

}  // namespace rocof
