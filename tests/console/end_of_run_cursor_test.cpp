#include "console/end_of_run_cursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rocof {
namespace {

// A grid with text on the given rows.
ConsoleGrid gridWith(const std::vector<std::pair<int, std::string>>& rows) {
  ConsoleGrid grid;
  for (const auto& [row, text] : rows) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      grid.at(row, static_cast<int>(i) + 1).character = static_cast<std::uint8_t>(text[i]);
    }
  }
  return grid;
}

TEST(EndOfRunCursor, StandsAtTheStartOfTheRowBelowThePicture) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> rows;
    int terminalRows;
    EndOfRunCursor expected;
  };
  const std::string corner = std::string(79, ' ') + "x";
  const std::vector<Case> cases = {
      {"a blank picture", {}, 25, {1, false}},
      {"the header alone", {{1, "Velmora"}, {5, "   (Hz)"}}, 25, {6, false}},
      {"a failure report on row 7", {{1, "Velmora"}, {7, "Error 68 "}}, 25, {8, false}},
      {"the trip log to row 17", {{7, "  50.000"}, {17, "Vector Trip"}}, 25, {18, false}},
      {"blank rows inside the picture", {{3, "a"}, {12, "b"}}, 25, {13, false}},
      {"one character in column 80", {{9, corner}}, 25, {10, false}},
      {"the bottom of the window", {{24, "a"}}, 25, {25, false}},
      {"row 25: a line end scrolls", {{2, "a"}, {25, "z"}}, 25, {25, true}},
      {"row 25 on a taller terminal", {{25, "z"}}, 40, {26, false}},
      {"a shorter terminal, picture inside", {{10, "a"}}, 12, {11, false}},
      {"a shorter terminal, picture to its last row", {{12, "a"}}, 12, {12, true}},
      {"a shorter terminal, picture beyond it", {{3, "a"}, {17, "b"}}, 12, {12, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(endOfRunCursor(gridWith(c.rows), c.terminalRows), c.expected) << c.what;
  }
}

TEST(EndOfRunCursor, LastNonBlankRowLooksAtCharactersOnly) {
  ConsoleGrid grid = gridWith({{4, "x"}});
  grid.at(20, 5).attribute = 0x70;  // another attribute on a blank is still blank
  EXPECT_EQ(lastNonBlankRow(grid), 4);
  grid.at(21, 1).character = '.';
  EXPECT_EQ(lastNonBlankRow(grid), 21);
  EXPECT_EQ(lastNonBlankRow(ConsoleGrid{}), 0);
}

}  // namespace
}  // namespace rocof
