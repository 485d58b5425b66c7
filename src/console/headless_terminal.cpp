#include "console/headless_terminal.h"

namespace rocof {

std::string pictureText(const ConsoleGrid& grid) {
  std::string text;
  for (int row = 1; row <= ConsoleRows; ++row) {
    std::string line = grid.rowText(row);
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
  }
  return text;
}

}  // namespace rocof
