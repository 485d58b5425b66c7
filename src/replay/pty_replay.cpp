#include "replay/pty_replay.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "capture/capture_error.h"
#include "link/receive_queue.h"
#include "sim/pseudo_terminal.h"

namespace rocof {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::int64_t Forever = std::numeric_limits<std::int64_t>::max();
// A paced step is written in pieces of about this long.
constexpr std::int64_t PieceMicros = 10000;
constexpr int WritableWaitMs = 50;
// Longest wait for the receiver to take what came before a line error.
constexpr int LineErrorWaitMs = 100;

}  // namespace

PtyReplay::PtyReplay(CaptureReplay& replay, double speed, std::int64_t startUnixMicros)
    : replay_(replay), speed_(speed), startUnixMicros_(startUnixMicros) {}

PtyReplay::~PtyReplay() {
  detach();
  if (serverFd_ >= 0) ::close(serverFd_);
}

bool PtyReplay::open(std::string& problem) {
  sim::PseudoTerminal terminal;
  if (!sim::openPseudoTerminal(terminal, problem)) return false;
  serverFd_ = terminal.serverFd;
  inner_ =
      std::make_unique<LinuxSerialDevice>(std::map<int, std::string>{{1, terminal.devicePath}});
  return true;
}

AttachOutcome PtyReplay::attach(int portNumber, ReceiveQueue& queue) {
  queue_ = &queue;
  return inner_->attach(portNumber, queue);
}

void PtyReplay::program(const LineSettings& settings) {
  inner_->setReceiveTap(this);
  inner_->program(settings);
  // Only now: what reaches the device before the viewer has reset and
  // programmed it would be thrown away.
  if (!player_.joinable()) player_ = std::thread([this] { play(); });
}

void PtyReplay::detach() {
  stop_ = true;
  if (player_.joinable()) player_.join();
  if (inner_) inner_->detach();
}

void PtyReplay::received(const std::uint8_t*, std::size_t count) {
  delivered_ += count;
  // The queue took these before the tap heard of them: a wait that began in
  // between, at the end of the capture, learns of them now.
  if (done_) queue_->wake();
}

void PtyReplay::awaitDelivered() {
  // The characters reach the device a moment after they are written.
  const auto limit = SteadyClock::now() + std::chrono::milliseconds(LineErrorWaitMs);
  for (;;) {
    inner_->storeReceived(*queue_);
    if (stop_ || delivered_.load() >= written_.load() || SteadyClock::now() >= limit) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

void PtyReplay::markLineError() {
  // A line error belongs between the characters before it and the one it
  // came with: once the device has handed everything written so far to the
  // queue, it is marked there, as the receiver marks one.
  awaitDelivered();
  queue_->reportLineError();
}

void PtyReplay::awaitCharacters(ReceiveQueue& queue, int count) {
  if (ended_) return;
  if (done_) {
    // Everything is written: what the device still holds and the queue
    // together can fill this wait, or nothing ever will.
    const auto inDevice = static_cast<std::int64_t>(written_.load() - delivered_.load());
    if (queue.count() + inDevice < count) {
      ended_ = true;
      if (atEnd_) atEnd_();
      return;
    }
  }
  inner_->awaitCharacters(queue, count);
}

std::int64_t PtyReplay::captureUnixMicros() const {
  std::lock_guard lock(mutex_);
  if (!playing_) return startUnixMicros_;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - began_).count();
  const auto played = static_cast<std::int64_t>(static_cast<double>(elapsed) * speed_);
  return startUnixMicros_ + std::min(played, nextDue_);
}

std::string PtyReplay::problem() const {
  std::lock_guard lock(mutex_);
  return problem_;
}

void PtyReplay::setNextDue(std::int64_t captureMicros) {
  std::lock_guard lock(mutex_);
  nextDue_ = captureMicros;
}

void PtyReplay::sleepUntilCapture(std::int64_t captureMicros) {
  const auto due = began_ + std::chrono::microseconds(static_cast<std::int64_t>(
                                static_cast<double>(captureMicros) / speed_));
  // In short sleeps, so that the end of the run is not held up.
  while (!stop_ && SteadyClock::now() < due) {
    std::this_thread::sleep_until(
        std::min(due, SteadyClock::now() + std::chrono::milliseconds(50)));
  }
}

bool PtyReplay::writeOut(const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size && !stop_) {
    pollfd entry{serverFd_, POLLOUT, 0};
    if (::poll(&entry, 1, WritableWaitMs) <= 0 || (entry.revents & POLLOUT) == 0) continue;
    const ssize_t wrote = ::write(serverFd_, data + done, size - done);
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
      written_ += static_cast<std::uint64_t>(wrote);
    } else if (wrote < 0 && errno == EIO) {
      // Nobody holds the device open at the moment.
      std::this_thread::sleep_for(std::chrono::milliseconds(WritableWaitMs));
    } else if (wrote < 0 && errno != EAGAIN && errno != EINTR) {
      return false;
    }
  }
  return done == size;
}

void PtyReplay::play() {
  {
    std::lock_guard lock(mutex_);
    began_ = SteadyClock::now();
    playing_ = true;
  }
  for (;;) {
    // Made whole or not at all, as in the full-speed replay.
    const std::optional<ReplayStep> step = [this]() -> std::optional<ReplayStep> {
      try {
        return replay_.next();
      } catch (const CaptureError& error) {
        std::lock_guard lock(mutex_);
        problem_ = error.what();
        return std::nullopt;
      }
    }();
    if (!step || stop_) break;
    // Where the live viewer looked matters to a replay that takes the
    // viewer's own windows; one at the capture's pace takes its own.
    if (step->kind == ReplayStep::Kind::Look) continue;
    // The clock holds at an event's time until it has been played.
    if (step->kind != ReplayStep::Kind::Characters) setNextDue(step->atMicros);
    if (step->kind == ReplayStep::Kind::LineError) {
      sleepUntilCapture(step->atMicros);
      markLineError();
      continue;
    }
    if (step->kind == ReplayStep::Kind::PortLost || step->kind == ReplayStep::Kind::PortBack) {
      sleepUntilCapture(step->atMicros);
      // After the characters before it: at a high speed they may still be
      // on their way, and the viewer would tell of the loss before them.
      if (queue_) awaitDelivered();
      (step->kind == ReplayStep::Kind::PortLost ? lost_ : back_) += 1;
      if (queue_) queue_->wake();  // the viewer tells of it at once
      continue;
    }
    const std::string_view characters = step->characters;
    // A chunk at once at its time; characters at the line's rate in pieces.
    const std::size_t piece =
        step->paced
            ? std::max<std::size_t>(1, static_cast<std::size_t>(PieceMicros * speed_ *
                                                                LineCharactersPerSecond / 1000000))
            : characters.size();
    for (std::size_t at = 0; at < characters.size() && !stop_; at += piece) {
      const std::size_t size = std::min(piece, characters.size() - at);
      const std::int64_t due = step->arrivalOf(at + size - 1);
      setNextDue(due);
      sleepUntilCapture(due);
      if (!writeOut(characters.data() + at, size)) stop_ = true;
    }
  }
  setNextDue(Forever);
  done_ = true;
  if (queue_) queue_->wake();
}

}  // namespace rocof
