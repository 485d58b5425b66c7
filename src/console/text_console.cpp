#include "console/text_console.h"

#include "common/run_time_error.h"

namespace rocof {
namespace {

constexpr std::uint8_t Bell = 7;
constexpr std::uint8_t Tab = 9;
constexpr std::uint8_t LineFeed = 10;
constexpr std::uint8_t VerticalTab = 11;
constexpr std::uint8_t FormFeed = 12;
constexpr std::uint8_t CarriageReturn = 13;
constexpr std::uint8_t CursorRight = 28;
constexpr std::uint8_t CursorLeft = 29;
constexpr std::uint8_t CursorUp = 30;
constexpr std::uint8_t CursorDown = 31;
constexpr int TabWidth = 8;

bool onBottomRows(int row) {
  return row >= ScrollWindowRows;
}

}  // namespace

void TextConsole::clearScreen() {
  for (int row = 1; row <= ConsoleRows; ++row) blankRow(row);
  grid_.cursorRow = 1;
  grid_.cursorColumn = 1;
  show();
}

void TextConsole::setCursor(std::optional<int> row, std::optional<int> column) {
  if (row && (*row < 1 || *row > ConsoleRows)) raiseError(ErrorCode::InvalidOperation);
  if (column && (*column < 1 || *column > ConsoleColumns)) raiseError(ErrorCode::InvalidOperation);
  if (row) grid_.cursorRow = *row;
  if (column) grid_.cursorColumn = *column;
}

void TextConsole::writeItem(const Text& text) {
  if (breakRequest_.take()) {
    terminal_.discardKeystrokes();
    throw BreakTaken{};
  }
  const long long length = static_cast<long long>(text.size());
  if (grid_.cursorColumn + length - 1 > ConsoleColumns && length <= ConsoleColumns) {
    place(Text(1, static_cast<char>(CarriageReturn)));
  }
  place(text);
  show();
}

void TextConsole::endLine() {
  place(Text(1, static_cast<char>(CarriageReturn)));
  show();
}

void TextConsole::placeText(const Text& text) {
  place(text);
  show();
}

void TextConsole::place(const Text& text) {
  if (text.empty()) return;
  if (grid_.cursorColumn == 0) scrollWindow();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto code = static_cast<std::uint8_t>(text[i]);
    const bool moreFollow = i + 1 < text.size();
    switch (code) {
      case Bell:
        terminal_.beep();
        break;
      case Tab: {
        const int spaces = TabWidth - (grid_.cursorColumn - 1) % TabWidth;
        for (int s = 1; s <= spaces; ++s) placeGlyph(' ', moreFollow || s < spaces);
        break;
      }
      case LineFeed:
      case CarriageReturn:
        newLine();
        break;
      case VerticalTab:
        grid_.cursorRow = 1;
        grid_.cursorColumn = 1;
        break;
      case FormFeed:
        for (int row = 1; row <= ConsoleRows; ++row) blankRow(row);
        grid_.cursorRow = 1;
        grid_.cursorColumn = 1;
        break;
      case CursorRight:
        if (grid_.cursorColumn < ConsoleColumns) {
          ++grid_.cursorColumn;
        } else if (!onBottomRows(grid_.cursorRow)) {
          ++grid_.cursorRow;
          grid_.cursorColumn = 1;
        }
        break;
      case CursorLeft:
        if (grid_.cursorColumn > 1) {
          --grid_.cursorColumn;
        } else if (grid_.cursorRow > 1) {
          --grid_.cursorRow;
          grid_.cursorColumn = ConsoleColumns;
        }
        break;
      case CursorUp:
        if (grid_.cursorRow > 1) --grid_.cursorRow;
        break;
      case CursorDown:
        if (!onBottomRows(grid_.cursorRow)) ++grid_.cursorRow;
        break;
      default:
        placeGlyph(code, moreFollow);
        break;
    }
  }
}

void TextConsole::placeGlyph(std::uint8_t code, bool moreFollow) {
  // A cell that already holds the character is not drawn again: the
  // terminal shows it already, and a refresh that writes the same values
  // (most of the fields of most reports) then costs the terminal nothing.
  Cell& cell = grid_.at(grid_.cursorRow, grid_.cursorColumn);
  if (const Cell placed{code, TextAttribute}; cell != placed) {
    cell = placed;
    markRow(grid_.cursorRow);
  }
  if (++grid_.cursorColumn <= ConsoleColumns) return;
  if (!onBottomRows(grid_.cursorRow)) {
    ++grid_.cursorRow;
    grid_.cursorColumn = 1;
  } else if (moreFollow) {
    scrollWindow();
  } else {
    grid_.cursorRow = ScrollWindowRows;
    grid_.cursorColumn = 0;  // the scroll waits for the next character
  }
}

void TextConsole::newLine() {
  if (onBottomRows(grid_.cursorRow)) {
    scrollWindow();
    return;
  }
  ++grid_.cursorRow;
  grid_.cursorColumn = 1;
}

void TextConsole::scrollWindow() {
  for (int row = 1; row < ScrollWindowRows; ++row) {
    grid_.cells[static_cast<std::size_t>(row - 1)] = grid_.cells[static_cast<std::size_t>(row)];
    markRow(row);
  }
  blankRow(ScrollWindowRows);
  grid_.cursorRow = ScrollWindowRows;
  grid_.cursorColumn = 1;
}

void TextConsole::blankRow(int row) {
  grid_.cells[static_cast<std::size_t>(row - 1)].fill(Cell{});
  markRow(row);
}

void TextConsole::show() {
  if (dirty_.none()) return;
  terminal_.show(grid_, dirty_);
  dirty_.reset();
}

}  // namespace rocof
