#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/cycle_point.h"
#include "link/line_settings.h"

namespace rocof {

// Sees what a serial device's receiver takes from the line, as it arrives,
// in the order it arrives: for a capture of the line. Called on the
// receiver's thread; nothing the tap does changes what the queue gets.
class ReceiveTap {
 public:
  virtual ~ReceiveTap() = default;
  // Reception starts, with the line programmed so.
  virtual void started(const LineSettings& settings) = 0;
  // Characters of one read, the relay's own bytes (the driver's error
  // marking taken out).
  virtual void received(const std::uint8_t* characters, std::size_t count) = 0;
  // A line error here: the next character came with a framing error or a
  // break, or the driver counted an overrun.
  virtual void lineError() = 0;
  // The device went away; it was opened again.
  virtual void portLost() = 0;
  virtual void portBack() = 0;
  // The viewer's poll cycle looked at the queue at `point` when the
  // receiver had handed it `received` characters since reception started:
  // what a replay needs to take the same windows. Called on the viewer's
  // own thread.
  virtual void cycleLooked(CyclePoint point, std::uint64_t received) {
    (void)point;
    (void)received;
  }
};

// Collects the characters of one read for a tap and cuts them where a line
// error arrived, so that the tap sees the error in its place. Without a tap
// it does nothing.
class TapChunk {
 public:
  explicit TapChunk(ReceiveTap* tap) : tap_(tap) {}
  void add(std::uint8_t character, bool lineError) {
    if (tap_ == nullptr) return;
    if (lineError) this->lineError();
    chunk_.push_back(static_cast<char>(character));
  }
  // A line error between the characters collected and the next one.
  void lineError() {
    if (tap_ == nullptr) return;
    flush();
    tap_->lineError();
  }
  // Hands over what was collected; the end of each read.
  void flush() {
    if (tap_ == nullptr || chunk_.empty()) return;
    tap_->received(reinterpret_cast<const std::uint8_t*>(chunk_.data()), chunk_.size());
    chunk_.clear();
  }

 private:
  ReceiveTap* tap_;
  std::string chunk_;
};

}  // namespace rocof
