#include "support/memory_terminal.h"

namespace rocof::testing {

std::vector<std::string> screenRows(const ConsoleGrid& grid) {
  std::vector<std::string> rows;
  for (int row = 1; row <= ConsoleRows; ++row) rows.push_back(grid.rowText(row));
  return rows;
}

std::vector<std::string> expectedScreen(const std::vector<std::string>& rows) {
  std::vector<std::string> screen(ConsoleRows, std::string(ConsoleColumns, ' '));
  for (std::size_t i = 0; i < rows.size() && i < screen.size(); ++i) {
    screen[i].replace(0, rows[i].size(), rows[i]);
  }
  return screen;
}

}  // namespace rocof::testing
