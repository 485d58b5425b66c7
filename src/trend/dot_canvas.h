#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rocof {

// How the plot's cells are drawn: Unicode braille, 2 x 4 dots a cell
// (U+2800 to U+28FF), or plain ASCII, 1 x 3 levels a cell.
enum class Glyphs { Braille, Ascii };

// The bit of a braille cell's dot in column 0 or 1 and row 0 to 3 (top
// first): dots 1, 2, 3, 7 down the left, 4, 5, 6, 8 down the right.
std::uint8_t brailleDot(int column, int row);
// The character of a braille cell with these dots.
char32_t brailleCell(std::uint8_t dots);

// The ASCII cell of a column whose dots are at these levels (bit 0 the top,
// bit 2 the bottom): ' for the top, - for the middle, _ for the bottom, |
// for more than one, a blank for none.
char32_t asciiCell(std::uint8_t levels);

// A grid of cells of dots. Dots count from the top-left; a mark put on a cell
// shows in place of its dots, and a faint mark (a line drawn behind the
// values) only where the cell has no dots.
class DotCanvas {
 public:
  DotCanvas(int cellColumns, int cellRows, Glyphs glyphs);

  [[nodiscard]] int cellRows() const { return rows_; }
  [[nodiscard]] int dotColumns() const;
  [[nodiscard]] int dotRows() const;
  // Dots outside the canvas are left out.
  void setDot(int x, int y);
  void mark(int cellColumn, int cellRow, char32_t character);
  void faintMark(int cellColumn, int cellRow, char32_t character);
  // The characters of one row of cells.
  std::u32string row(int cellRow) const;

 private:
  [[nodiscard]] std::size_t index(int cellColumn, int cellRow) const {
    return static_cast<std::size_t>(cellRow) * static_cast<std::size_t>(columns_) +
           static_cast<std::size_t>(cellColumn);
  }
  [[nodiscard]] bool inside(int cellColumn, int cellRow) const {
    return cellColumn >= 0 && cellColumn < columns_ && cellRow >= 0 && cellRow < rows_;
  }

  int columns_;
  int rows_;
  Glyphs glyphs_;
  std::vector<std::uint8_t> dots_;
  std::vector<char32_t> marks_;
  std::vector<char32_t> faint_;
};

}  // namespace rocof
