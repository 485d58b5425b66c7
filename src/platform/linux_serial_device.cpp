#include "platform/linux_serial_device.h"

#include <linux/serial.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

#include "link/receive_queue.h"
#include "link/receive_tap.h"
#include "platform/serial_line_termios.h"

namespace rocof {
namespace {

timespec timespecOf(std::chrono::nanoseconds length) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(length);
  return timespec{static_cast<time_t>(seconds.count()),
                  static_cast<long>((length - seconds).count())};
}

void takeSignal(int eventFd) {
  std::uint64_t count = 0;
  (void)!::read(eventFd, &count, sizeof count);
}

}  // namespace

LinuxSerialDevice::LinuxSerialDevice(std::map<int, std::string> devicePaths,
                                     std::chrono::milliseconds reopenInterval)
    : devicePaths_(std::move(devicePaths)), reopenInterval_(reopenInterval) {}

LinuxSerialDevice::~LinuxSerialDevice() {
  detach();
}

std::string LinuxSerialDevice::deviceName(int portNumber) const {
  const auto known = devicePaths_.find(portNumber);
  return known == devicePaths_.end() ? "(none)" : known->second;
}

AttachOutcome LinuxSerialDevice::attach(int portNumber, ReceiveQueue& queue) {
  attachFailure_.clear();
  const auto known = devicePaths_.find(portNumber);
  if (known == devicePaths_.end()) {
    attachFailure_ = "no serial device stands for port " + std::to_string(portNumber);
    return AttachOutcome::Missing;
  }
  const OpenedDevice opened = claim_.open(known->second);
  if (opened.outcome != AttachOutcome::Attached) {
    attachFailure_ = opened.reason;
    return opened.outcome;
  }
  queue_ = &queue;
  std::lock_guard lock(mutex_);
  fd_ = opened.fd;
  pseudoTerminal_ = opened.pseudoTerminal;
  // Reset: modem control outputs off, anything already received thrown away.
  setModemOutputs(fd_, false, true);
  ::tcflush(fd_, TCIFLUSH);
  return AttachOutcome::Attached;
}

void LinuxSerialDevice::program(const LineSettings& settings) {
  settings_ = settings;
  if (fd_ < 0) return;
  useDevice(fd_, pseudoTerminal_);
  if (tap_) tap_->started(settings_);
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  keeperFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  stopping_ = false;
  queue_->setWaker([this] { signal(wakeFd_); });
  keeper_ = std::thread([this] { keep(); });
}

void LinuxSerialDevice::useDevice(int fd, bool pseudoTerminal) {
  const termios programmed = programLine(fd, settings_);
  std::lock_guard lock(mutex_);
  programmed_ = programmed;
  fd_ = fd;
  pseudoTerminal_ = pseudoTerminal;
  readyCount_ = 1;
  marks_ = MarkParser{};
  plan_ = WaitPlan(WaitPlan::characterTime(settings_));
  eager_ = true;
  counters_.reset();
  countersMissing_ = false;
  checkCounters();
}

ModemLines LinuxSerialDevice::modemLines() {
  std::lock_guard lock(mutex_);
  return fd_ < 0 ? ModemLines{} : modemLinesOf(fd_);
}

void LinuxSerialDevice::detach() {
  stopKeeper();
  if (queue_) queue_->setWaker(nullptr);
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) {
    setModemOutputs(fd_, false, true);
    claim_.release(fd_);
    fd_ = -1;
  }
  for (int* eventFd : {&wakeFd_, &keeperFd_}) {
    if (*eventFd >= 0) ::close(*eventFd);
    *eventFd = -1;
  }
  queue_ = nullptr;  // the queue may go before the device does
}

void LinuxSerialDevice::storeReceived(ReceiveQueue& /*queue*/) {
  // While the keeper reads eagerly, the queue already holds what came; and
  // the keeper is not to be waited for then, as it stores piece by piece.
  if (eager_) return;
  std::lock_guard lock(mutex_);
  if (fd_ < 0 || !plan_.paced()) return;
  const Look look = lookAtDevice();
  noteLook(look.arrived, 0);
}

void LinuxSerialDevice::awaitCharacters(ReceiveQueue& queue, int count) {
  std::unique_lock lock(mutex_);
  plan_.begin();
  for (;;) {
    if (queue.takeWake()) return;
    // A device lost or back since the last wait that ended for it ends this
    // one, so that the caller hears of it, also of a change just before.
    if (const PortPresence now = presence();
        now.lost != toldPresence_.lost || now.back != toldPresence_.back) {
      toldPresence_ = now;
      return;
    }
    std::array<pollfd, 2> watched{pollfd{wakeFd_, POLLIN, 0}, pollfd{-1, 0, 0}};
    std::optional<timespec> sleep;
    if (fd_ >= 0 && !plan_.paced()) {
      // The keeper stores what comes and says when enough is there.
      if (queue.count() >= count) return;
    } else if (fd_ >= 0) {
      const Look look = lookAtDevice();
      if (look.lost) {
        toldPresence_ = presence();
        return;  // the keeper looks for it; the caller sees to its own
      }
      const int lacking = count - queue.count();
      noteLook(look.arrived, lacking);
      if (lacking <= 0) return;
      if (!plan_.paced()) continue;
      const WaitPlan::Step step = plan_.next(lacking);
      if (step.sleep.count() > 0) {
        sleep = timespecOf(step.sleep);
        watched[1] = pollfd{fd_, 0, 0};  // told of a hang-up only
      } else {
        setReadyCount(step.readyCount);
        watched[1] = pollfd{fd_, POLLIN, 0};
      }
    }
    waiting_ = true;
    wanted_ = count;
    lock.unlock();
    const int ready =
        ::ppoll(watched.data(), watched[1].fd >= 0 ? 2 : 1, sleep ? &*sleep : nullptr, nullptr);
    lock.lock();
    waiting_ = false;
    wanted_ = 0;
    if (ready <= 0) continue;
    if (watched[0].revents != 0) takeSignal(wakeFd_);
    if ((watched[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && fd_ >= 0) {
      readAvailable();  // what came before the end is still the line's
      loseDevice();
      toldPresence_ = presence();
      return;
    }
  }
}

LinuxSerialDevice::Look LinuxSerialDevice::readAvailable(std::size_t most) {
  Look look;
  std::array<std::uint8_t, 4096> buffer{};
  // What the kernel holds now, and no more: on a flooded line more keeps
  // coming while it is read, and a look must end.
  int kernelHolds = 0;
  if (::ioctl(fd_, FIONREAD, &kernelHolds) != 0) kernelHolds = 0;
  const std::size_t held = std::min(static_cast<std::size_t>(kernelHolds), most);
  const std::size_t piece = std::min(buffer.size(), most);
  std::size_t taken = 0;
  for (;;) {
    const std::size_t left = held - std::min(taken, held);
    const ssize_t got = ::read(fd_, buffer.data(), left > 0 ? std::min(left, piece) : piece);
    if (got > 0) {
      TapChunk chunk(tap_);
      marks_.feed(buffer.data(), static_cast<std::size_t>(got), [&](std::uint8_t c, bool error) {
        queue_->receive(c, error);
        chunk.add(c, error);
        ++look.arrived;
      });
      chunk.flush();
      taken += static_cast<std::size_t>(got);
      if (taken >= held) break;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    look.lost = true;  // end of file or a read error: the device went away
    break;
  }
  if (look.arrived > 0) checkCounters();
  return look;
}

LinuxSerialDevice::Look LinuxSerialDevice::lookAtDevice(std::size_t most) {
  const Look look = readAvailable(most);
  if (look.lost) loseDevice();
  return look;
}

void LinuxSerialDevice::noteLook(int arrived, int lacking) {
  const bool wasPaced = plan_.paced();
  plan_.looked(std::chrono::steady_clock::now(), arrived, lacking);
  eager_ = !plan_.paced();
  if (wasPaced && !plan_.paced()) rouseKeeper();  // it reads eagerly from now on
}

void LinuxSerialDevice::setReadyCount(int count) {
  if (count == readyCount_) return;
  if (rocof::setReadyCount(fd_, programmed_, count)) readyCount_ = count;
}

void LinuxSerialDevice::checkCounters() {
  if (countersMissing_ || fd_ < 0 || !queue_) return;
  serial_icounter_struct now{};
  if (::ioctl(fd_, TIOCGICOUNT, &now) != 0) {
    // Many drivers (and every pseudo-terminal) have no counters: stop asking.
    countersMissing_ = errno == ENOTTY || errno == EINVAL;
    return;
  }
  const Counters current{now.overrun, now.buf_overrun};
  if (counters_ && (current.overrun != counters_->overrun ||
                    current.bufferOverrun != counters_->bufferOverrun)) {
    queue_->reportLineError();
    if (tap_) tap_->lineError();
  }
  counters_ = current;
}

void LinuxSerialDevice::loseDevice() {
  if (fd_ >= 0) {
    ::close(fd_);
    ++losses_;
    if (tap_) tap_->portLost();
  }
  fd_ = -1;
  claim_.lost(pseudoTerminal_);
}

void LinuxSerialDevice::keep() {
  // Named so that top, ps and the benchmarks tell the threads apart.
  ::pthread_setname_np(::pthread_self(), "serial keeper");
  // A lost device is looked for every interval; an open one, while nobody
  // else reads it eagerly, is looked at now and then for what came while
  // the viewer's thread was away, which it rarely is.
  const timespec lostInterval = timespecOf(reopenInterval_);
  const timespec idleInterval = timespecOf(reopenInterval_ * 4);
  for (;;) {
    std::array<pollfd, 2> watched{pollfd{keeperFd_, POLLIN, 0}, pollfd{-1, 0, 0}};
    bool open = false;
    {
      std::lock_guard lock(mutex_);
      open = fd_ >= 0;
      if (fd_ >= 0 && !plan_.paced()) {
        setReadyCount(1);
        watched[1] = pollfd{fd_, POLLIN, 0};
      }
    }
    const bool eager = watched[1].fd >= 0;
    const timespec* interval = eager ? nullptr : open ? &idleInterval : &lostInterval;
    const int ready = ::ppoll(watched.data(), eager ? 2 : 1, interval, nullptr);
    if (stopping_) return;
    if (ready > 0 && watched[0].revents != 0) takeSignal(keeperFd_);
    {
      std::lock_guard lock(mutex_);
      if (eager) {
        if (watched[1].revents != 0) takePiece(watched[1].revents);
        continue;
      }
      if (fd_ >= 0) {
        // Nobody has looked for a while: take what came, or find it gone.
        if (!waiting_ && ready == 0) {
          const Look look = lookAtDevice();
          noteLook(look.arrived, 0);
        }
        continue;
      }
    }
    reopen();
  }
}

void LinuxSerialDevice::takePiece(short events) {
  if (fd_ < 0) return;
  // Piece by piece, as the characters come: on a flood the kernel holds
  // thousands, and a look that took them all at once would fill the queue
  // past its limit before the viewer's thread could take a window from it.
  // At the end of the device everything left is taken.
  const bool ending = (events & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  const Look look = lookAtDevice(ending ? SIZE_MAX : EagerPiece);
  if (!look.lost && ending) loseDevice();
  if (fd_ >= 0) noteLook(look.arrived, 0);
  // A wait in progress looks again when it has enough, when the device is
  // gone, or when it may wait on its own again.
  if (waiting_ && (fd_ < 0 || plan_.paced() || queue_->count() >= wanted_)) signal(wakeFd_);
}

void LinuxSerialDevice::reopen() {
  const OpenedDevice again = claim_.reopen();
  if (again.fd < 0) return;
  useDevice(again.fd, again.pseudoTerminal);
  ++reopens_;
  if (tap_) tap_->portBack();
  signal(wakeFd_);  // a wait in progress takes the new device
}

void LinuxSerialDevice::rouseKeeper() {
  signal(keeperFd_);
}

void LinuxSerialDevice::stopKeeper() {
  if (!keeper_.joinable()) return;
  stopping_ = true;
  signal(keeperFd_);
  keeper_.join();
}

void LinuxSerialDevice::signal(int eventFd) {
  const std::uint64_t one = 1;
  (void)!::write(eventFd, &one, sizeof one);
}

}  // namespace rocof
