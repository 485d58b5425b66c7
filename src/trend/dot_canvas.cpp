#include "trend/dot_canvas.h"

#include <algorithm>

namespace rocof {
namespace {

constexpr char32_t BrailleBlank = 0x2800;

int dotsAcross(Glyphs glyphs) {
  return glyphs == Glyphs::Braille ? 2 : 1;
}
int dotsDown(Glyphs glyphs) {
  return glyphs == Glyphs::Braille ? 4 : 3;
}

}  // namespace

std::uint8_t brailleDot(int column, int row) {
  if (row == 3) return column == 0 ? 0x40 : 0x80;
  return static_cast<std::uint8_t>(1U << static_cast<unsigned>(row + (column == 0 ? 0 : 3)));
}

char32_t brailleCell(std::uint8_t dots) {
  return BrailleBlank + dots;
}

char32_t asciiCell(std::uint8_t levels) {
  switch (levels & 7U) {
    case 0:
      return U' ';
    case 1:
      return U'\'';
    case 2:
      return U'-';
    case 4:
      return U'_';
    default:
      return U'|';
  }
}

DotCanvas::DotCanvas(int cellColumns, int cellRows, Glyphs glyphs)
    : columns_(std::max(0, cellColumns)),
      rows_(std::max(0, cellRows)),
      glyphs_(glyphs),
      dots_(static_cast<std::size_t>(columns_ * rows_), 0),
      marks_(dots_.size(), 0),
      faint_(dots_.size(), 0) {}

int DotCanvas::dotColumns() const {
  return columns_ * dotsAcross(glyphs_);
}

int DotCanvas::dotRows() const {
  return rows_ * dotsDown(glyphs_);
}

void DotCanvas::setDot(int x, int y) {
  if (x < 0 || y < 0 || x >= dotColumns() || y >= dotRows()) return;
  const int across = dotsAcross(glyphs_);
  const int down = dotsDown(glyphs_);
  std::uint8_t& cell = dots_[index(x / across, y / down)];
  cell |= glyphs_ == Glyphs::Braille
              ? brailleDot(x % across, y % down)
              : static_cast<std::uint8_t>(1U << static_cast<unsigned>(y % down));
}

void DotCanvas::mark(int cellColumn, int cellRow, char32_t character) {
  if (inside(cellColumn, cellRow)) marks_[index(cellColumn, cellRow)] = character;
}

void DotCanvas::faintMark(int cellColumn, int cellRow, char32_t character) {
  if (inside(cellColumn, cellRow)) faint_[index(cellColumn, cellRow)] = character;
}

std::u32string DotCanvas::row(int cellRow) const {
  std::u32string text;
  if (cellRow < 0 || cellRow >= rows_) return text;
  for (int column = 0; column < columns_; ++column) {
    const std::size_t at = index(column, cellRow);
    if (marks_[at] != 0) {
      text.push_back(marks_[at]);
    } else if (dots_[at] == 0 && faint_[at] != 0) {
      text.push_back(faint_[at]);
    } else if (glyphs_ == Glyphs::Braille) {
      // An empty cell is a blank, not the blank braille pattern: a font
      // without braille then shows nothing odd where nothing is drawn.
      text.push_back(dots_[at] == 0 ? U' ' : brailleCell(dots_[at]));
    } else {
      text.push_back(asciiCell(dots_[at]));
    }
  }
  return text;
}

}  // namespace rocof
