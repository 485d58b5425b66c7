#include "platform/network_serial_device.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "link/receive_queue.h"
#include "link/receive_tap.h"
#include "link/receive_window.h"

namespace rocof {
namespace {

LinePace::Duration steadyNow() {
  return std::chrono::duration_cast<LinePace::Duration>(
      std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace

NetworkSerialDevice::NetworkSerialDevice(NetworkPort port, Timing timing)
    : port_(std::move(port)),
      timing_(timing),
      protocol_(makeLineProtocol(port_)),
      pause_(timing.firstPause, timing.longestPause) {}

NetworkSerialDevice::~NetworkSerialDevice() {
  detach();
}

std::string NetworkSerialDevice::deviceName(int portNumber) const {
  return portNumber == 1 ? port_.url() : "(none)";
}

std::string NetworkSerialDevice::handshakeAdvice() const {
  if (port_.protocol != NetworkPort::Protocol::ComPortControl || port_.ignoreModemLines) return {};
  return "for a server whose device has no modem lines, add ?ign_modem to the URL";
}

AttachOutcome NetworkSerialDevice::attach(int portNumber, ReceiveQueue& queue) {
  attachFailure_.clear();
  if (portNumber != 1) {
    attachFailure_ = "no serial device stands for port " + std::to_string(portNumber);
    return AttachOutcome::Missing;
  }
  const std::string cannot = "cannot connect to " + port_.endpoint() + ": ";
  Resolution resolved = resolve(port_.host, port_.port);
  if (resolved.addresses.empty()) {
    attachFailure_ = cannot + resolved.failure;
    return AttachOutcome::Missing;
  }
  const Connection connection = connectTo(resolved.addresses, timing_.connectTimeout);
  if (connection.fd < 0) {
    attachFailure_ = cannot + connection.failure;
    return AttachOutcome::Missing;
  }
  addresses_ = std::move(resolved.addresses);
  queue_ = &queue;
  connectedAt_ = Clock::now();
  receiver_.hold(connection.fd);
  return AttachOutcome::Attached;
}

void NetworkSerialDevice::setReceiveTap(ReceiveTap* tap) {
  tap_ = tap;
  protocol_->setReceiveTap(tap);
}

void NetworkSerialDevice::program(const LineSettings& settings) {
  settings_ = settings;
  {
    const auto lock = receiver_.lock();
    pace_ = LinePace(settings_);
  }
  if (receiver_.withDescriptor([](int fd) { return fd; }) < 0) return;
  protocol_->begin(settings_);
  if (tap_) tap_->started(settings_);
  receiver_.start();
}

ModemLines NetworkSerialDevice::modemLines() {
  // A connection that drops before the server has told its lines (one that
  // accepts and closes at once) is a dropped connection, made again after a
  // pause as any other; its lines are not down.
  if (receiver_.withDescriptor([](int fd) { return fd; }) < 0) return {true, true, true};
  return protocol_->modemLines();
}

void NetworkSerialDevice::detach() {
  const int fd = receiver_.stop();
  if (fd >= 0) ::close(fd);
}

void NetworkSerialDevice::awaitCharacters(ReceiveQueue& queue, int count) {
  {
    const auto lock = receiver_.lock();
    waitingFor_ = count;
    setLowWater();
  }
  queue.waitForCharacters(count);
  const auto lock = receiver_.lock();
  waitingFor_ = 0;
  setLowWater();
}

void NetworkSerialDevice::storeReceived(ReceiveQueue& /*queue*/) {
  const auto lock = receiver_.lock();
  const int fd = receiver_.descriptor();
  if (fd < 0) return;
  const LinePace::Duration now = steadyNow();
  const auto window = std::chrono::duration_cast<LinePace::Duration>(std::chrono::duration<double>(
      ReceiveWindowLength / LinePace::charactersPerSecond(settings_)));
  if (now - lastBacklogLook_ < window) return;
  int held = 0;
  if (::ioctl(fd, FIONREAD, &held) != 0 || static_cast<std::size_t>(held) <= pace_.allowance(now)) {
    return;  // the receiver keeps up
  }
  lastBacklogLook_ = now;
  takingBacklog_ = true;
  const bool open = receiver_.readHeld();
  takingBacklog_ = false;
  if (!open) {
    receiver_.lose();
  } else if (!protocol_->outbox().pending().empty()) {
    receiver_.rouse();  // an answer to what came is sent from the receiver's thread
  }
}

void NetworkSerialDevice::setLowWater() {
  const int lacking = waitingFor_ > 0 ? waitingFor_ - queue_->count() : 1;
  const int bytes = lacking > 1 ? lacking : 1;
  const int fd = receiver_.descriptor();
  if (bytes == lowWater_ || fd < 0) return;
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes) == 0) lowWater_ = bytes;
}

BackgroundReceiver::Watch NetworkSerialDevice::watch() {
  BackgroundReceiver::Watch watch;
  watch.write = !protocol_->outbox().pending().empty();
  // What the wait lacks comes in one read, and no more than that, so that
  // the viewer's thread has its window before the next piece; and none
  // beyond the pace: on a flood the rest waits in the kernel.
  const LinePace::Duration now = steadyNow();
  const std::size_t allowed = pace_.allowance(now);
  if (allowed == 0) {
    watch.read = false;
    const auto until = pace_.untilAllowed(SmallestPiece, now);
    watch.idle = std::chrono::ceil<std::chrono::milliseconds>(until);
    return watch;
  }
  watch.piece = std::min(std::max(static_cast<std::size_t>(lowWater_), SmallestPiece), allowed);
  return watch;
}

bool NetworkSerialDevice::received(const std::uint8_t* bytes, std::size_t count) {
  if (!takingBacklog_) pace_.took(count, steadyNow());
  return protocol_->receive(bytes, count, *queue_);
}

bool NetworkSerialDevice::serviced(int fd, BackgroundReceiver::Wake /*wake*/) {
  setLowWater();
  Outbox& outbox = protocol_->outbox();
  while (!outbox.pending().empty()) {
    const std::string_view pending = outbox.pending();
    const ssize_t sent = ::send(fd, pending.data(), pending.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0) {
      outbox.sent(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    // A full send buffer is written when it drains; anything else is a
    // connection that is gone.
    return sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
}

void NetworkSerialDevice::lost() {
  // The stream has a gap: what is waiting from before it must never join
  // what comes after it into one report. As a line error, it fails the
  // window in progress, and the next poll cycle drains the rest.
  queue_->reportLineError();
  if (tap_) {
    tap_->lineError();
    tap_->portLost();
  }
  pause_.connectionEnded(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - connectedAt_));
  queue_->wake();  // the viewer hears of the drop at once
}

int NetworkSerialDevice::reopen(int cancel) {
  return connectTo(addresses_, timing_.connectTimeout, cancel).fd;
}

void NetworkSerialDevice::back(int /*fd*/) {
  connectedAt_ = Clock::now();
  protocol_->begin(settings_);
  if (tap_) tap_->portBack();
  queue_->wake();  // ... and of the return
  lowWater_ = 1;   // a new connection starts at 1; the next wake-up sets it
}

}  // namespace rocof
