#include "platform/ncurses_terminal.h"

// The wide-character functions of ncursesw: add_wch and setcchar.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "console/end_of_run_cursor.h"
#include "console/size_hint.h"

namespace rocof {
namespace {

chtype glyphOf(std::uint8_t code) {
  // The viewer writes printable ASCII only; anything else shows as a dot.
  return (code >= 32 && code < 127) ? static_cast<chtype>(code) : static_cast<chtype>('.');
}

int putCharacter(int c) {
  return std::putchar(c);
}

// Why standard output cannot show the picture before ncurses is asked.
std::string outputProblem() {
  if (isatty(STDOUT_FILENO) == 1) return {};
  if (errno == EBADF) return "standard output is closed; it must be a terminal";
  return "standard output is not a terminal; the viewer draws a full-screen picture";
}

// The rows from 27 down: row 26 stays blank; a terminal of 34 rows has 8.
constexpr int ExtraFirstLine = 26;  // counted from 0
constexpr int LeastExtraRows = 8;

// Braille shows where the locale's characters are UTF-8, except on Linux's
// text console, whose fonts have none.
bool brailleShown(const std::string& type) {
  const char* codeset = nl_langinfo(CODESET);
  const bool utf8 = codeset != nullptr &&
                    (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  return utf8 && type != "linux" && type.rfind("linux-", 0) != 0;
}

std::string terminalType() {
  const char* type = std::getenv("TERM");
  return type == nullptr ? std::string() : std::string(type);
}

}  // namespace

NcursesTerminal::~NcursesTerminal() {
  if (started_) {
    curs_set(1);
    endwin();
  }
  if (screen_ != nullptr) delscreen(screen_);
}

Problem NcursesTerminal::start() {
  return Problem(takeTerminal());
}

std::string NcursesTerminal::takeTerminal() {
  if (std::string problem = outputProblem(); !problem.empty()) return problem;
  const std::string type = terminalType();
  if (type.empty()) return "TERM is not set, so the type of the terminal is unknown";
  // The description is looked at first, on its own: an unusable terminal is
  // left as it was, with nothing written to it and its modes untouched.
  int found = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &found) != OK) {
    if (found < 0) return "no terminfo database is installed, so the terminal type is unknown";
    return "the terminal type '" + type + "' (TERM) is unknown: no terminfo entry for it";
  }
  const bool addressable = cursor_address != nullptr;
  del_curterm(cur_term);
  if (!addressable) return "the terminal type '" + type + "' (TERM) cannot move the cursor";
  // The locale's character set decides how ncurses writes characters
  // beyond ASCII; numbers and all else keep the "C" locale.
  std::setlocale(LC_CTYPE, "");
  braille_ = brailleShown(type);
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    return "the terminal type '" + type + "' (TERM) cannot be set up";
  }
  takeOverModes();
  curs_set(0);
  refresh();
  // Stay on the terminal's normal screen: leave the alternate screen that
  // newterm entered, and keep endwin from switching again.
  if (exit_ca_mode != nullptr) {
    tputs(exit_ca_mode, 1, putCharacter);
    std::fflush(stdout);
  }
  enter_ca_mode = nullptr;
  exit_ca_mode = nullptr;
  clearok(curscr, TRUE);
  pad_ = newpad(ConsoleRows, ConsoleColumns);
  // The cursor is hidden while the viewer runs: leave it where the last
  // change ended, so that a refresh that changes one digit sends only that
  // digit and not a cursor movement for every row drawn. The end of the run
  // puts it under the picture.
  leaveok(pad_, TRUE);
  started_ = true;
  placeSizeHint();
  return {};
}

void NcursesTerminal::takeOverModes() {
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // No key is read: keep doupdate from polling the keyboard at every refresh.
  typeahead(-1);
  // Ctrl+S would freeze the picture while it still looks live: no flow
  // control while the viewer runs. The end of the run puts back the modes
  // found at start, flow control with them.
  termios modes{};
  if (tcgetattr(STDOUT_FILENO, &modes) == 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    tcsetattr(STDOUT_FILENO, TCSADRAIN, &modes);
  }
  // These modes are the ones to come back to after a stop.
  def_prog_mode();
}

void NcursesTerminal::draw(const ConsoleGrid& grid, const DirtyRows& rows) {
  for (int row = 0; row < ConsoleRows; ++row) {
    if (!rows.test(static_cast<std::size_t>(row))) continue;
    for (int column = 0; column < ConsoleColumns; ++column) {
      mvwaddch(pad_, row, column, glyphOf(grid.at(row + 1, column + 1).character));
    }
  }
}

void NcursesTerminal::present() {
  const int lastRow = std::min(LINES, ConsoleRows) - 1;
  const int lastColumn = std::min(COLS, ConsoleColumns) - 1;
  if (lastRow >= 0 && lastColumn >= 0) pnoutrefresh(pad_, 0, 0, 0, 0, lastRow, lastColumn);
  if (hint_ != nullptr) {
    werase(hint_);
    const std::string text = sizeHintText(COLS, LINES);
    waddnstr(hint_, text.c_str(), COLS);
    wnoutrefresh(hint_);
  }
  doupdate();
}

void NcursesTerminal::show(const ConsoleGrid& grid, const DirtyRows& changed) {
  if (!started_) return;
  if (resized_.load(std::memory_order_acquire) || continued_.load(std::memory_order_acquire)) {
    actOnNotes();
    draw(grid, DirtyRows{}.set());
  } else {
    draw(grid, changed);
  }
  present();
}

void NcursesTerminal::service(const ConsoleGrid& grid) {
  if (!started_) return;
  if (!resized_.load(std::memory_order_acquire) && !continued_.load(std::memory_order_acquire)) {
    return;
  }
  actOnNotes();
  draw(grid, DirtyRows{}.set());
  present();
}

void NcursesTerminal::actOnNotes() {
  if (continued_.exchange(false)) {
    // Back from a stop: the viewer's own modes again, the cursor hidden again
    // (ncurses thinks it still is), keys typed meanwhile thrown away, and the
    // whole picture drawn anew over whatever was written meanwhile.
    reset_prog_mode();
    curs_set(1);
    curs_set(0);
    flushinp();
    clearok(curscr, TRUE);
    touchwin(pad_);
    if (extra_ != nullptr) touchwin(extra_);
  }
  if (resized_.exchange(false)) adoptNewSize();
}

void NcursesTerminal::adoptNewSize() {
  dropSizeHint();
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  clearok(curscr, TRUE);
  touchwin(pad_);
  placeSizeHint();
  // The extra rows come back at once when the same number still fits; else
  // with the next rows shown.
  if (extra_ != nullptr) {
    delwin(extra_);
    extra_ = nullptr;
  }
  if (!extraText_.empty() && static_cast<int>(extraText_.size()) == extraRows()) {
    extra_ = newwin(static_cast<int>(extraText_.size()), ConsoleColumns, ExtraFirstLine, 0);
    if (extra_ != nullptr) {
      for (int row = 0; row < static_cast<int>(extraText_.size()); ++row) drawExtraRow(row);
      wnoutrefresh(extra_);
    }
  }
}

int NcursesTerminal::extraRows() const {
  if (!started_ || COLS < ConsoleColumns || LINES < ExtraFirstLine + LeastExtraRows) return 0;
  return LINES - ExtraFirstLine;
}

void NcursesTerminal::showExtraRows(const std::vector<std::u32string>& rows) {
  if (!started_) return;
  if (resized_.load(std::memory_order_acquire)) {
    // The size changed meanwhile: the next show or service of the grid
    // adopts it, draws the picture anew and these rows with it when as many
    // still fit.
    extraText_ = rows;
    return;
  }
  const int fitting = std::min(static_cast<int>(rows.size()), extraRows());
  if (fitting == 0) {
    dropExtraRows();
    extraText_ = rows;
    doupdate();
    return;
  }
  bool all = false;
  if (extra_ == nullptr || getmaxy(extra_) != fitting) {
    dropExtraRows();
    extra_ = newwin(fitting, ConsoleColumns, ExtraFirstLine, 0);
    if (extra_ == nullptr) return;
    all = true;
  }
  const std::vector<std::u32string> before = std::move(extraText_);
  extraText_ = rows;
  extraText_.resize(static_cast<std::size_t>(fitting));
  for (int row = 0; row < fitting; ++row) {
    const auto index = static_cast<std::size_t>(row);
    if (all || index >= before.size() || before[index] != extraText_[index]) drawExtraRow(row);
  }
  wnoutrefresh(extra_);
  doupdate();
}

void NcursesTerminal::drawExtraRow(int index) {
  const std::u32string& text = extraText_[static_cast<std::size_t>(index)];
  wmove(extra_, index, 0);
  int column = 0;
  for (const char32_t character : text) {
    if (column++ == ConsoleColumns) break;
    if (character >= 32 && character < 127) {
      waddch(extra_, static_cast<chtype>(character));
    } else if (braille_ && character >= 0x2800 && character <= 0x28FF) {
      const wchar_t wide[2] = {static_cast<wchar_t>(character), L'\0'};
      cchar_t cell{};
      setcchar(&cell, wide, A_NORMAL, 0, nullptr);
      wadd_wch(extra_, &cell);
    } else {
      waddch(extra_, static_cast<chtype>('.'));
    }
  }
}

void NcursesTerminal::dropExtraRows() {
  if (extra_ == nullptr) return;
  werase(extra_);
  wnoutrefresh(extra_);
  delwin(extra_);
  extra_ = nullptr;
}

void NcursesTerminal::placeSizeHint() {
  dropSizeHint();
  if (LINES >= ConsoleRows && COLS >= ConsoleColumns) return;
  // Below the picture when there is a row for it, else on the last row.
  const int row = LINES > ConsoleRows ? ConsoleRows : LINES - 1;
  if (row < 0 || COLS < 1) return;
  hint_ = newwin(1, COLS, row, 0);
  if (hint_ != nullptr) wattrset(hint_, A_REVERSE);
}

void NcursesTerminal::dropSizeHint() {
  if (hint_ == nullptr) return;
  // What the hint covered is drawn again at the next update.
  werase(hint_);
  wnoutrefresh(hint_);
  delwin(hint_);
  hint_ = nullptr;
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
  if (hint_ != nullptr || extra_ != nullptr) {
    // The picture stays whole as far as it fits: the hint and the extra
    // rows go, so that what follows the run below the picture is clean.
    dropSizeHint();
    dropExtraRows();
    present();
  }
  const EndOfRunCursor cursor = endOfRunCursor(grid, LINES);
  curs_set(1);
  endwin();
  delwin(pad_);
  pad_ = nullptr;
  started_ = false;
  tputs(tiparm(cursor_address, cursor.row - 1, 0), 1, putCharacter);
  if (cursor.lineEnd) std::putchar('\n');
  if (cursor_normal != nullptr) tputs(cursor_normal, 1, putCharacter);
  std::fflush(stdout);
}

}  // namespace rocof
