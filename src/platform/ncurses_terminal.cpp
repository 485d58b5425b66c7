#include "platform/ncurses_terminal.h"

#include <curses.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace rocof {
namespace {

chtype glyphOf(std::uint8_t code) {
  // The viewer writes printable ASCII only; anything else shows as a dot.
  return (code >= 32 && code < 127) ? static_cast<chtype>(code) : static_cast<chtype>('.');
}

int putCharacter(int c) {
  return std::putchar(c);
}

}  // namespace

NcursesTerminal::~NcursesTerminal() {
  if (started_) {
    curs_set(1);
    endwin();
  }
}

void NcursesTerminal::start() {
  initscr();
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // No key is read: keep doupdate from polling the keyboard at every refresh.
  typeahead(-1);
  curs_set(0);
  refresh();
  // Stay on the terminal's normal screen: leave the alternate screen that
  // initscr entered, and keep endwin from switching again.
  if (exit_ca_mode != nullptr) {
    tputs(exit_ca_mode, 1, putCharacter);
    std::fflush(stdout);
  }
  enter_ca_mode = nullptr;
  exit_ca_mode = nullptr;
  clearok(curscr, TRUE);
  pad_ = newpad(25, 80);
  // The cursor is hidden while the viewer runs: leave it where the last
  // change ended, so that a refresh that changes one digit sends only that
  // digit and not a cursor movement for every row drawn. The end of the run
  // puts it where the console's cursor stands.
  leaveok(pad_, TRUE);
  started_ = true;
}

void NcursesTerminal::draw(const ConsoleGrid& grid, const DirtyRows& rows) {
  for (int row = 0; row < 25; ++row) {
    if (!rows.test(static_cast<std::size_t>(row))) continue;
    for (int column = 0; column < 80; ++column) {
      mvwaddch(pad_, row, column, glyphOf(grid.at(row + 1, column + 1).character));
    }
  }
}

void NcursesTerminal::present() {
  const int lastRow = std::min(LINES, 25) - 1;
  const int lastColumn = std::min(COLS, 80) - 1;
  if (lastRow >= 0 && lastColumn >= 0) prefresh(pad_, 0, 0, 0, 0, lastRow, lastColumn);
}

void NcursesTerminal::show(const ConsoleGrid& grid, const DirtyRows& changed) {
  if (!started_) return;
  if (resized_.exchange(false)) adoptNewSize();
  draw(grid, changed);
  present();
}

void NcursesTerminal::service(const ConsoleGrid& grid) {
  if (!started_ || !resized_.exchange(false)) return;
  adoptNewSize();
  draw(grid, DirtyRows{}.set());
  present();
}

void NcursesTerminal::adoptNewSize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  clearok(curscr, TRUE);
  touchwin(pad_);
}

void NcursesTerminal::beep() {
  if (started_) ::beep();
}

void NcursesTerminal::discardKeystrokes() {
  if (started_) flushinp();
}

void NcursesTerminal::finish(const ConsoleGrid& grid) {
  if (!started_) return;
  // The cursor goes where the console's cursor stands (the deferred-scroll
  // state stands after column 80 of row 24).
  const int row = std::min(grid.cursorRow, std::min(LINES, 25)) - 1;
  const int column = std::min(grid.cursorColumn == 0 ? 80 : grid.cursorColumn, COLS) - 1;
  curs_set(1);
  endwin();
  delwin(pad_);
  pad_ = nullptr;
  started_ = false;
  if (cursor_address != nullptr) {
    tputs(tiparm(cursor_address, std::max(row, 0), std::max(column, 0)), 1, putCharacter);
  }
  if (cursor_normal != nullptr) tputs(cursor_normal, 1, putCharacter);
  std::fflush(stdout);
}

}  // namespace rocof
