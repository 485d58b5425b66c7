#include "platform/linux_serial_device.h"

#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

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
  if (const auto named = names_.find(portNumber); named != names_.end()) return named->second;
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
  // Reset: modem control outputs off, anything already received thrown away.
  setModemOutputs(opened.fd, false, true);
  ::tcflush(opened.fd, TCIFLUSH);
  receiver_.hold(opened.fd);
  const auto lock = receiver_.lock();
  pseudoTerminal_ = opened.pseudoTerminal;
  return AttachOutcome::Attached;
}

void LinuxSerialDevice::program(const LineSettings& settings) {
  settings_ = settings;
  const int fd = receiver_.withDescriptor([](int held) { return held; });
  if (fd < 0) return;
  const termios programmed = programLine(fd, settings_);
  {
    const auto lock = receiver_.lock();
    startReading(pseudoTerminal_, programmed);
  }
  if (tap_) tap_->started(settings_);
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  queue_->setWaker([this] { signal(wakeFd_); });
  receiver_.start();
}

void LinuxSerialDevice::startReading(bool pseudoTerminal, const termios& programmed) {
  programmed_ = programmed;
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
  return receiver_.withDescriptor([this](int fd) {
    if (fd >= 0) return modemLinesOf(fd);
    // A pseudo-terminal has no handshake lines to drop: one that hung up
    // answers as it did while it was there, whether or not the receiver
    // has let it go yet.
    return pseudoTerminal_ ? ModemLines{true, true, true} : ModemLines{};
  });
}

void LinuxSerialDevice::detach() {
  const int fd = receiver_.stop();
  if (queue_) queue_->setWaker(nullptr);
  if (fd >= 0) {
    setModemOutputs(fd, false, true);
    claim_.release(fd);
  }
  if (wakeFd_ >= 0) ::close(wakeFd_);
  wakeFd_ = -1;
  queue_ = nullptr;  // the queue may go before the device does
}

void LinuxSerialDevice::storeReceived(ReceiveQueue& /*queue*/) {
  // While the receiver reads eagerly, the queue already holds what came;
  // and the receiver is not to be waited for then, as it stores piece by
  // piece.
  if (eager_) return;
  const auto lock = receiver_.lock();
  if (receiver_.descriptor() < 0 || !plan_.paced()) return;
  const Look look = lookAtDevice();
  noteLook(look.arrived, 0);
}

void LinuxSerialDevice::awaitCharacters(ReceiveQueue& queue, int count) {
  auto lock = receiver_.lock();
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
    const int fd = receiver_.descriptor();
    std::array<pollfd, 2> watched{pollfd{wakeFd_, POLLIN, 0}, pollfd{-1, 0, 0}};
    std::optional<timespec> sleep;
    if (fd >= 0 && !plan_.paced()) {
      // The receiver stores what comes and says when enough is there.
      if (queue.count() >= count) return;
    } else if (fd >= 0) {
      const Look look = lookAtDevice();
      if (look.lost) {
        toldPresence_ = presence();
        return;  // the receiver looks for it; the caller sees to its own
      }
      const int lacking = count - queue.count();
      noteLook(look.arrived, lacking);
      if (lacking <= 0) return;
      if (!plan_.paced()) continue;
      const WaitPlan::Step step = plan_.next(lacking);
      if (step.sleep.count() > 0) {
        sleep = timespecOf(step.sleep);
        watched[1] = pollfd{fd, 0, 0};  // told of a hang-up only
      } else {
        setReadyCount(step.readyCount);
        watched[1] = pollfd{fd, POLLIN, 0};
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
    if ((watched[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 &&
        receiver_.descriptor() == fd) {
      lookAtDevice();  // what came before the end is still the line's
      receiver_.lose();
      toldPresence_ = presence();
      return;
    }
  }
}

LinuxSerialDevice::Look LinuxSerialDevice::lookAtDevice(std::size_t most) {
  arrived_ = 0;
  const bool there = receiver_.readHeld(most);
  const Look look{std::exchange(arrived_, 0), !there};
  if (look.arrived > 0) checkCounters();
  if (look.lost) receiver_.lose();
  return look;
}

bool LinuxSerialDevice::received(const std::uint8_t* bytes, std::size_t count) {
  TapChunk chunk(tap_);
  marks_.feed(bytes, count, [&](std::uint8_t c, bool error) {
    queue_->receive(c, error);
    chunk.add(c, error);
    ++arrived_;
  });
  chunk.flush();
  return true;
}

void LinuxSerialDevice::noteLook(int arrived, int lacking) {
  const bool wasPaced = plan_.paced();
  plan_.looked(std::chrono::steady_clock::now(), arrived, lacking);
  eager_ = !plan_.paced();
  if (wasPaced && !plan_.paced()) receiver_.rouse();  // it reads eagerly from now on
}

void LinuxSerialDevice::setReadyCount(int count) {
  if (count == readyCount_) return;
  if (rocof::setReadyCount(receiver_.descriptor(), programmed_, count)) readyCount_ = count;
}

void LinuxSerialDevice::checkCounters() {
  const int fd = receiver_.descriptor();
  if (countersMissing_ || fd < 0 || !queue_) return;
  serial_icounter_struct now{};
  if (::ioctl(fd, TIOCGICOUNT, &now) != 0) {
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

BackgroundReceiver::Watch LinuxSerialDevice::watch() {
  BackgroundReceiver::Watch watch;
  if (plan_.paced()) {
    // The viewer's thread reads the device; the receiver looks now and then
    // for what came while that thread was away, which it rarely is.
    watch.read = false;
    watch.idle = reopenInterval_ * 4;
  } else {
    setReadyCount(1);
    watch.piece = EagerPiece;
  }
  return watch;
}

bool LinuxSerialDevice::serviced(int /*fd*/, BackgroundReceiver::Wake wake) {
  using Wake = BackgroundReceiver::Wake;
  if (wake == Wake::Idle) {
    // Nobody has looked for a while: take what came, or find it gone.
    if (!waiting_) {
      const Look look = lookAtDevice();
      noteLook(look.arrived, 0);
    }
    return true;
  }
  if (wake != Wake::Read) return true;
  // The receiver read a piece, as the characters come: on a flood the
  // kernel holds thousands, and a look that took them all at once would
  // fill the queue past its limit before the viewer's thread could take a
  // window from it.
  const int arrived = std::exchange(arrived_, 0);
  if (arrived > 0) checkCounters();
  noteLook(arrived, 0);
  // A wait in progress looks again when it has enough, or when it may wait
  // on its own again.
  if (waiting_ && (plan_.paced() || queue_->count() >= wanted_)) signal(wakeFd_);
  return true;
}

void LinuxSerialDevice::lost() {
  if (tap_) tap_->portLost();
  claim_.lost(pseudoTerminal_);
  if (waiting_) signal(wakeFd_);  // a wait in progress hears of it
}

int LinuxSerialDevice::reopen(int /*cancel*/) {
  const OpenedDevice again = claim_.reopen();
  if (again.fd < 0) return -1;
  reopened_ = Reopened{again.pseudoTerminal, programLine(again.fd, settings_)};
  return again.fd;
}

void LinuxSerialDevice::back(int /*fd*/) {
  startReading(reopened_.pseudoTerminal, reopened_.programmed);
  if (tap_) tap_->portBack();
  signal(wakeFd_);  // a wait in progress takes the new device
}

void LinuxSerialDevice::signal(int eventFd) {
  const std::uint64_t one = 1;
  (void)!::write(eventFd, &one, sizeof one);
}

}  // namespace rocof
