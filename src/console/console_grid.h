#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

namespace rocof {

inline constexpr int ConsoleRows = 25;
inline constexpr int ConsoleColumns = 80;
inline constexpr int ScrollWindowRows = 24;
inline constexpr std::uint8_t TextAttribute = 7;  // light grey on black

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = TextAttribute;
  bool operator==(const Cell&) const = default;
};

// The 25 x 80 character cells and the cursor. Rows and columns count from 1;
// cursor column 0 is the deferred-scroll state.
struct ConsoleGrid {
  std::array<std::array<Cell, ConsoleColumns>, ConsoleRows> cells{};
  int cursorRow = 1;
  int cursorColumn = 1;

  Cell& at(int row, int column) {
    return cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
  }
  const Cell& at(int row, int column) const {
    return cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
  }
  // The characters of one row as a text of 80.
  [[nodiscard]] std::string rowText(int row) const {
    std::string text;
    for (const Cell& cell : cells[static_cast<std::size_t>(row - 1)]) {
      text.push_back(static_cast<char>(cell.character));
    }
    return text;
  }
};

// Rows changed since the terminal last drew them (bit r-1 for row r).
using DirtyRows = std::bitset<ConsoleRows>;

}  // namespace rocof
