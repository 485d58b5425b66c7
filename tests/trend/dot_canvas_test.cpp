#include "trend/dot_canvas.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace rocof {
namespace {

TEST(BrailleCell, EachDotHasItsOwnBitInUnicodeOrder) {
  // Dots 1 to 8 of the braille cell are bits 0 to 7 of U+2800 + n.
  struct DotCase {
    int column, row;
    char32_t alone;
  };
  const DotCase cases[] = {
      {0, 0, U'\u2801'}, {0, 1, U'\u2802'}, {0, 2, U'\u2804'}, {1, 0, U'\u2808'},
      {1, 1, U'\u2810'}, {1, 2, U'\u2820'}, {0, 3, U'\u2840'}, {1, 3, U'\u2880'},
  };
  std::uint8_t all = 0;
  for (const DotCase& c : cases) {
    EXPECT_EQ(brailleCell(brailleDot(c.column, c.row)), c.alone) << c.column << "," << c.row;
    all |= brailleDot(c.column, c.row);
  }
  EXPECT_EQ(brailleCell(all), U'\u28FF');
  EXPECT_EQ(brailleCell(0), U'\u2800');
}

TEST(DotCanvas, BrailleCellsHoldTwoByFourDots) {
  DotCanvas canvas(2, 2, Glyphs::Braille);
  EXPECT_EQ(canvas.dotColumns(), 4);
  EXPECT_EQ(canvas.dotRows(), 8);
  canvas.setDot(0, 0);  // top-left of the first cell
  canvas.setDot(1, 3);  // bottom-right of the first cell
  canvas.setDot(2, 4);  // top-left of the cell below the second
  canvas.setDot(4, 0);  // outside: left out
  canvas.setDot(-1, 0);
  EXPECT_EQ(canvas.row(0), U"\u2881 ");
  EXPECT_EQ(canvas.row(1), U" \u2801");
}

TEST(DotCanvas, AsciiCellsShowTheLevelOrABarForMore) {
  const struct {
    std::uint8_t levels;
    char32_t cell;
  } cases[] = {{0, U' '}, {1, U'\''}, {2, U'-'}, {4, U'_'}, {3, U'|'}, {5, U'|'}, {7, U'|'}};
  for (const auto& c : cases) EXPECT_EQ(asciiCell(c.levels), c.cell) << int{c.levels};

  DotCanvas canvas(3, 2, Glyphs::Ascii);
  EXPECT_EQ(canvas.dotColumns(), 3);
  EXPECT_EQ(canvas.dotRows(), 6);
  canvas.setDot(0, 0);
  canvas.setDot(1, 1);
  for (int y = 2; y < 5; ++y) canvas.setDot(2, y);  // a line down two cells
  EXPECT_EQ(canvas.row(0), U"'-_");
  EXPECT_EQ(canvas.row(1), U"  |");
}

TEST(DotCanvas, MarksCoverDotsAndFaintMarksOnlyEmptyCells) {
  for (const Glyphs glyphs : {Glyphs::Braille, Glyphs::Ascii}) {
    DotCanvas canvas(4, 1, glyphs);
    canvas.setDot(0, 0);
    canvas.setDot(canvas.dotColumns() - 1, 0);
    canvas.mark(0, 0, U'V');
    for (int cell = 0; cell < 4; ++cell) canvas.faintMark(cell, 0, U'.');
    canvas.mark(9, 0, U'R');  // outside: left out
    const std::u32string row = canvas.row(0);
    ASSERT_EQ(row.size(), 4U);
    EXPECT_EQ(row.substr(0, 3), U"V..");
    EXPECT_NE(row[3], U'.');  // the dot stays in front of the line
  }
}

}  // namespace
}  // namespace rocof
