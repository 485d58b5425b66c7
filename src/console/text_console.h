#pragma once

#include <optional>

#include "common/break_request.h"
#include "common/text.h"
#include "console/console_grid.h"
#include "console/terminal.h"

namespace rocof {

// Thrown by writeItem when it finds a break request: the run is to end, the
// screen keeping its last picture. Nothing in the console catches it; the
// program's run does.
struct BreakTaken {};

// The 25 x 80 text screen all output goes through. The grid's content after
// each operation is fixed by the console's own rules (fit test, wrap at
// column 80, scroll window of rows 1 to 24, deferred scroll); the terminal
// shows it after every operation.
class TextConsole {
 public:
  TextConsole(Terminal& terminal, BreakRequest& breakRequest)
      : terminal_(terminal), breakRequest_(breakRequest) {}

  void clearScreen();
  // Raises 5 for a row outside 1 to 25 or a column outside 1 to 80 and then
  // changes nothing; an omitted coordinate stays as it is.
  void setCursor(std::optional<int> row, std::optional<int> column = std::nullopt);
  // Takes a break request (throws BreakTaken, the waiting keystrokes thrown
  // away), or applies the fit test and places the text.
  void writeItem(const Text& text);
  void endLine();
  // Places the characters from the cursor, with no fit test and no look at
  // the break request.
  void placeText(const Text& text);

  const ConsoleGrid& grid() const { return grid_; }

 private:
  void place(const Text& text);
  void placeGlyph(std::uint8_t code, bool moreFollow);
  void newLine();
  void scrollWindow();
  void blankRow(int row);
  void markRow(int row) { dirty_.set(static_cast<std::size_t>(row - 1)); }
  void show();

  Terminal& terminal_;
  BreakRequest& breakRequest_;
  ConsoleGrid grid_;
  DirtyRows dirty_;
};

}  // namespace rocof
