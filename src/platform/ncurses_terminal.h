#pragma once

#include <atomic>

#include "screen/terminal.h"

struct _win_st;

namespace rocof {

// The console's grid drawn with ncurses at the top-left of the user's
// terminal, on its normal screen (not the alternate one), so that the last
// picture stays after the run. A terminal smaller than 80 x 25 shows what
// fits. All calls come from the viewer's own thread.
class NcursesTerminal final : public Terminal {
 public:
  NcursesTerminal() = default;
  ~NcursesTerminal() override;
  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  // Takes over the terminal: no echo, no line input, cursor hidden.
  void start();

  void show(const ConsoleGrid& grid, const DirtyRows& changed) override;
  void service(const ConsoleGrid& grid) override;
  void beep() override;
  void discardKeystrokes() override;
  void finish(const ConsoleGrid& grid) override;

  // Async-signal-safe: notes that the terminal's size changed.
  void noteResize() { resized_.store(true, std::memory_order_release); }

 private:
  void draw(const ConsoleGrid& grid, const DirtyRows& rows);
  void present();
  void adoptNewSize();

  _win_st* pad_ = nullptr;
  bool started_ = false;
  std::atomic<bool> resized_{false};
};

}  // namespace rocof
