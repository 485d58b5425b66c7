#include "console/end_of_run_cursor.h"

#include <algorithm>

namespace rocof {

int lastNonBlankRow(const ConsoleGrid& grid) {
  for (int row = ConsoleRows; row >= 1; --row) {
    const auto& cells = grid.cells[static_cast<std::size_t>(row - 1)];
    if (std::any_of(cells.begin(), cells.end(),
                    [](const Cell& cell) { return cell.character != ' '; })) {
      return row;
    }
  }
  return 0;
}

EndOfRunCursor endOfRunCursor(const ConsoleGrid& grid, int terminalRows) {
  const int below = lastNonBlankRow(grid) + 1;
  const int lastRow = std::max(terminalRows, 1);
  if (below > lastRow) return {lastRow, true};
  return {below, false};
}

}  // namespace rocof
