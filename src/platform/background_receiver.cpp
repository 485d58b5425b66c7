#include "platform/background_receiver.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace rocof {
namespace {

void signal(int eventFd) {
  const std::uint64_t one = 1;
  (void)!::write(eventFd, &one, sizeof one);
}

void takeSignal(int eventFd) {
  std::uint64_t count = 0;
  (void)!::read(eventFd, &count, sizeof count);
}

}  // namespace

BackgroundReceiver::BackgroundReceiver(Device& device, std::string threadName)
    : device_(device),
      threadName_(std::move(threadName)),
      stopFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      rouseFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

BackgroundReceiver::~BackgroundReceiver() {
  const int fd = stop();
  if (fd >= 0) ::close(fd);
  for (const int eventFd : {stopFd_, rouseFd_}) {
    if (eventFd >= 0) ::close(eventFd);
  }
}

void BackgroundReceiver::hold(int fd) {
  std::lock_guard held(mutex_);
  fd_ = fd;
}

void BackgroundReceiver::start() {
  if (thread_.joinable()) return;
  takeSignal(stopFd_);
  takeSignal(rouseFd_);
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
}

int BackgroundReceiver::stop() {
  if (thread_.joinable()) {
    stopping_ = true;
    signal(stopFd_);
    thread_.join();
  }
  std::lock_guard held(mutex_);
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void BackgroundReceiver::rouse() {
  signal(rouseFd_);
}

bool BackgroundReceiver::waitForStop(std::chrono::milliseconds pause) {
  pollfd stop{stopFd_, POLLIN, 0};
  return ::poll(&stop, 1, static_cast<int>(pause.count())) > 0 || stopping_;
}

void BackgroundReceiver::run() {
  if (!threadName_.empty()) ::pthread_setname_np(::pthread_self(), threadName_.c_str());
  std::unique_lock held(mutex_);
  while (!stopping_) {
    if (fd_ < 0) {
      held.unlock();
      const bool stopped = waitForStop(device_.reopenPause());
      if (!stopped) ++attempts_;
      const int again = stopped ? -1 : device_.reopen(stopFd_);
      held.lock();
      if (again >= 0) takeBack(again);
      continue;
    }
    const int fd = fd_;
    const Watch watch = device_.watch();
    const short wanted =
        static_cast<short>((watch.read ? POLLIN : 0) | (watch.write ? POLLOUT : 0));
    std::array<pollfd, 3> watched{pollfd{stopFd_, POLLIN, 0}, pollfd{rouseFd_, POLLIN, 0},
                                  pollfd{fd, wanted, 0}};
    const int timeout = watch.idle ? static_cast<int>(watch.idle->count()) : -1;
    held.unlock();
    const int ready = ::poll(watched.data(), wanted != 0 ? 3 : 2, timeout);
    const int error = errno;
    held.lock();
    if (stopping_) return;
    if (ready < 0 && error != EINTR) {
      if (fd_ == fd) lose();
      continue;
    }
    if (watched[1].revents != 0) takeSignal(rouseFd_);
    // Lost meanwhile by the viewer's thread: looked for again after the pause.
    if (fd_ != fd || ready < 0) continue;
    service(fd, watch, watched[2].revents, ready == 0);
  }
}

void BackgroundReceiver::service(int fd, const Watch& watch, short events, bool idle) {
  if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    // At the end of the device everything left is still the line's.
    (void)readHeld();
    lose();
    return;
  }
  Wake wake = idle ? Wake::Idle : Wake::Other;
  if ((events & POLLIN) != 0) {
    if (!readHeld(watch.piece)) {
      lose();
      return;
    }
    wake = Wake::Read;
  }
  if (!device_.serviced(fd, wake)) lose();
}

bool BackgroundReceiver::readHeld(std::size_t most) {
  std::array<std::uint8_t, 4096> buffer{};
  // What the kernel holds now, and no more: on a flood more keeps coming
  // while it is read, and a look must end.
  int kernelHolds = 0;
  if (::ioctl(fd_, FIONREAD, &kernelHolds) != 0) kernelHolds = 0;
  const std::size_t held = std::min(static_cast<std::size_t>(kernelHolds), most);
  const std::size_t piece = std::min(buffer.size(), most);
  std::size_t taken = 0;
  for (;;) {
    const std::size_t left = held - std::min(taken, held);
    const ssize_t got = ::read(fd_, buffer.data(), left > 0 ? std::min(left, piece) : piece);
    if (got > 0) {
      if (!device_.received(buffer.data(), static_cast<std::size_t>(got))) return false;
      taken += static_cast<std::size_t>(got);
      if (taken >= held) return true;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;  // end of stream or a read error: the device went away
  }
}

void BackgroundReceiver::lose() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ++lost_;
  device_.lost();
  rouse();  // a receiver asleep on the descriptor looks for the device again
}

void BackgroundReceiver::takeBack(int fd) {
  fd_ = fd;
  ++back_;
  takeSignal(rouseFd_);  // what roused it for the lost descriptor is past
  device_.back(fd);
}

}  // namespace rocof
