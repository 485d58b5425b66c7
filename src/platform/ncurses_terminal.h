#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "common/result.h"
#include "console/extra_rows.h"
#include "console/terminal.h"

struct _win_st;
struct screen;

namespace rocof {

// The console's grid drawn with ncurses at the top-left of the user's
// terminal (standard output), on its normal screen (not the alternate one),
// so that the last picture stays after the run. A terminal smaller than
// 80 x 25 shows what fits, with a line that says so on its last row. All
// calls come from the viewer's own thread, except the two notes, which are
// async-signal-safe. A terminal of at least 80 x 34 shows extra rows from
// row 27 down, in a window of their own; braille where the locale's
// character set is UTF-8 and the terminal is not Linux's text console.
class NcursesTerminal final : public Terminal, public ExtraRows {
 public:
  NcursesTerminal() = default;
  ~NcursesTerminal() override;
  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  // Takes over the terminal: no echo, no line input, no flow control keys
  // (Ctrl+S, Ctrl+Q), cursor hidden. Without touching the terminal, the
  // problem is one line that names why the picture cannot be drawn:
  // standard output is not a terminal, or its type is unknown or cannot
  // address the cursor.
  [[nodiscard]] Problem start();

  void show(const ConsoleGrid& grid, const DirtyRows& changed) override;
  void service(const ConsoleGrid& grid) override;
  void beep() override;
  void discardKeystrokes() override;
  void finish(const ConsoleGrid& grid) override;

  [[nodiscard]] int extraRows() const override;
  [[nodiscard]] bool showsBraille() const override { return braille_; }
  void showExtraRows(const std::vector<std::u32string>& rows) override;

  // The terminal's size changed.
  void noteResize() { resized_.store(true, std::memory_order_release); }
  // The viewer goes on after it was stopped from outside: whoever had the
  // terminal meanwhile (a shell) may have changed its modes and written on it.
  void noteContinued() { continued_.store(true, std::memory_order_release); }

 private:
  std::string takeTerminal();
  void takeOverModes();
  void actOnNotes();
  void draw(const ConsoleGrid& grid, const DirtyRows& rows);
  void present();
  void adoptNewSize();
  void placeSizeHint();
  void dropSizeHint();
  void drawExtraRow(int index);
  void dropExtraRows();

  screen* screen_ = nullptr;
  _win_st* pad_ = nullptr;
  _win_st* hint_ = nullptr;                // the line on a terminal smaller than the picture
  _win_st* extra_ = nullptr;               // the rows from 27 down, when shown
  std::vector<std::u32string> extraText_;  // what they show, or showed before a resize
  bool braille_ = false;
  bool started_ = false;
  std::atomic<bool> resized_{false};
  std::atomic<bool> continued_{false};
};

}  // namespace rocof
