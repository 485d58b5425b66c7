#include "platform/background_receiver.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace rocof {

BackgroundReceiver::~BackgroundReceiver() {
  const int fd = stop();
  if (fd >= 0) ::close(fd);
}

void BackgroundReceiver::hold(int fd) {
  std::lock_guard lock(mutex_);
  fd_ = fd;
}

void BackgroundReceiver::start() {
  if (thread_.joinable()) return;
  if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe_[0] = wakePipe_[1] = -1;
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
}

int BackgroundReceiver::stop() {
  if (thread_.joinable()) {
    stopping_ = true;
    const char stop = 0;
    (void)!::write(wakePipe_[1], &stop, 1);
    thread_.join();
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
    wakePipe_[0] = wakePipe_[1] = -1;
  }
  std::lock_guard lock(mutex_);
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool BackgroundReceiver::waitForStop(std::chrono::milliseconds pause) {
  pollfd wake{wakePipe_[0], POLLIN, 0};
  return ::poll(&wake, 1, static_cast<int>(pause.count())) > 0 || stopping_;
}

void BackgroundReceiver::run() {
  while (!stopping_) {
    int fd;
    {
      std::lock_guard lock(mutex_);
      fd = fd_;
    }
    if (fd < 0) {
      if (waitForStop(device_.reopenPause())) return;
      const int again = device_.reopen(wakePipe_[0]);
      if (again < 0) continue;
      hold(again);
      ++reopens_;
      continue;
    }
    const short wanted = static_cast<short>(POLLIN | (device_.wantsToWrite() ? POLLOUT : 0));
    std::array<pollfd, 2> watched{pollfd{fd, wanted, 0}, pollfd{wakePipe_[0], POLLIN, 0}};
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      lose();
      continue;
    }
    if (watched[1].revents != 0) return;
    if ((watched[0].revents & POLLIN) != 0) {
      if (!readAvailable(fd)) {
        lose();
        continue;
      }
    } else if ((watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      lose();
      continue;
    }
    if (!device_.serviced(fd)) lose();
  }
}

bool BackgroundReceiver::readAvailable(int fd) {
  std::array<std::uint8_t, 512> buffer{};
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got > 0) {
      if (!device_.received(buffer.data(), static_cast<std::size_t>(got))) return false;
      if (static_cast<std::size_t>(got) < buffer.size()) return true;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;  // end of stream or a read error: the device went away
  }
}

void BackgroundReceiver::lose() {
  {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  device_.lost();
}

}  // namespace rocof
