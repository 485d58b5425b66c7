#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "console/terminal.h"

namespace rocof {

// Shows the grid on another terminal at most `perSecond` times a second:
// changes in between are gathered and shown with the next show that is due,
// and the end of the run shows whatever is still pending, so that the last
// picture is exact. `nowMicros` reads a steady clock.
class ThrottledTerminal final : public Terminal {
 public:
  ThrottledTerminal(Terminal& inner, int perSecond, std::function<std::int64_t()> nowMicros)
      : inner_(inner), intervalMicros_(1000000 / perSecond), nowMicros_(std::move(nowMicros)) {}

  void show(const ConsoleGrid& grid, const DirtyRows& changed) override {
    pending_ |= changed;
    const std::int64_t now = nowMicros_();
    if (shown_ && now - lastShow_ < intervalMicros_) return;
    inner_.show(grid, pending_);
    pending_.reset();
    lastShow_ = now;
    shown_ = true;
  }
  void service(const ConsoleGrid& grid) override { inner_.service(grid); }
  void beep() override { inner_.beep(); }
  void discardKeystrokes() override { inner_.discardKeystrokes(); }
  void finish(const ConsoleGrid& grid) override {
    if (pending_.any()) inner_.show(grid, pending_);
    pending_.reset();
    inner_.finish(grid);
  }

 private:
  Terminal& inner_;
  std::int64_t intervalMicros_;
  std::function<std::int64_t()> nowMicros_;
  DirtyRows pending_;
  std::int64_t lastShow_ = 0;
  bool shown_ = false;
};

}  // namespace rocof
