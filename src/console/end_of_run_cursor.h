#pragma once

#include "console/console_grid.h"

namespace rocof {

// Where the terminal's cursor is left when a run ends: at column 1 of the
// row below the last non-blank row of the picture, so that whatever the
// shell writes next starts under the picture and covers none of it. When
// that row lies below the terminal's last row, the cursor goes to the last
// row and a line end follows, which scrolls the terminal by one row, as any
// program's last line would.
struct EndOfRunCursor {
  int row = 1;           // 1 to the terminal's rows
  bool lineEnd = false;  // a line end after the cursor is placed
  bool operator==(const EndOfRunCursor&) const = default;
};

// The last row of the grid with a character other than a blank; 0 when
// every row is blank.
[[nodiscard]] int lastNonBlankRow(const ConsoleGrid& grid);

EndOfRunCursor endOfRunCursor(const ConsoleGrid& grid, int terminalRows);

}  // namespace rocof
