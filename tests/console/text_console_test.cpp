#include "console/text_console.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "common/run_time_error.h"
#include "support/memory_terminal.h"
#include "support/run_time_error_matchers.h"

namespace rocof {
namespace {

using testing::expectedScreen;
using testing::MemoryTerminal;
using testing::raisedCode;
using testing::screenRows;

class TextConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { console.clearScreen(); }

  void expectCursor(int row, int column) {
    EXPECT_EQ(console.grid().cursorRow, row);
    EXPECT_EQ(console.grid().cursorColumn, column);
  }
  std::string row(int r) { return console.grid().rowText(r); }
  // Row r numbered in its first characters, so that scrolls show.
  void numberRows() {
    for (int r = 1; r <= 25; ++r) {
      console.setCursor(r, 1);
      console.placeText("row" + std::to_string(r));
    }
  }

  MemoryTerminal terminal;
  BreakRequest breakRequest;
  TextConsole console{terminal, breakRequest};
};

TEST_F(TextConsoleTest, ClearScreenBlanksAllTwentyFiveRows) {
  numberRows();
  console.clearScreen();
  EXPECT_EQ(screenRows(console.grid()), expectedScreen({}));
  expectCursor(1, 1);
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(console.grid().at(r, c).attribute, TextAttribute);
  }
}

TEST_F(TextConsoleTest, EmptyItemsChangeNothingAlsoAtColumnEightyAndWhenDeferred) {
  console.setCursor(3, 80);
  console.writeItem("");
  expectCursor(3, 80);
  console.setCursor(24, 71);
  console.writeItem("0123456789");
  expectCursor(24, 0);
  console.writeItem("");
  console.placeText("");
  expectCursor(24, 0);
  EXPECT_EQ(row(24), std::string(70, ' ') + "0123456789");
}

TEST_F(TextConsoleTest, FitTestAtTheEndOfTheLine) {
  struct Case {
    int startColumn;
    int length;
    int firstRow, firstColumn;  // where the item's first character lands
    int cursorRow, cursorColumn;
  } cases[] = {
      {71, 10, 5, 71, 6, 1},  // ends exactly in column 80: fits
      {72, 10, 6, 1, 6, 11},  // would end in 81: the line is ended first
      {5, 81, 5, 5, 6, 6},    // longer than 80: never moved, wraps
      {2, 80, 6, 1, 7, 1},    // 80 characters at column 2: next row, whole
      {1, 80, 5, 1, 6, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("column " + std::to_string(c.startColumn) + " length " + std::to_string(c.length));
    console.clearScreen();
    console.setCursor(5, c.startColumn);
    std::string item(static_cast<std::size_t>(c.length), 'x');
    item.front() = 'A';
    console.writeItem(item);
    EXPECT_EQ(console.grid().at(c.firstRow, c.firstColumn).character, 'A');
    expectCursor(c.cursorRow, c.cursorColumn);
  }
}

TEST_F(TextConsoleTest, AnItemEndingInColumnEightyFollowedByALineEndLeavesAnEmptyRow) {
  console.setCursor(5, 71);
  console.writeItem("0123456789");
  console.endLine();
  expectCursor(7, 1);
  EXPECT_EQ(row(6), std::string(80, ' '));
}

TEST_F(TextConsoleTest, LineEndOnRowTwentyFourOrTwentyFiveScrollsTheWindowOnly) {
  for (int startRow : {24, 25}) {
    SCOPED_TRACE(startRow);
    console.clearScreen();
    numberRows();
    console.setCursor(startRow, 10);
    console.endLine();
    expectCursor(24, 1);
    EXPECT_EQ(row(1).substr(0, 5), "row2 ");
    EXPECT_EQ(row(23).substr(0, 5), "row24");
    EXPECT_EQ(row(24), std::string(80, ' '));
    EXPECT_EQ(row(25).substr(0, 5), "row25");
  }
}

TEST_F(TextConsoleTest, FillingRowTwentyFourDefersTheScrollToTheNextCharacter) {
  numberRows();
  console.setCursor(24, 71);
  console.writeItem("0123456789");
  expectCursor(24, 0);
  EXPECT_EQ(row(1).substr(0, 5), "row1 ");  // not scrolled yet
  console.writeItem("next");
  EXPECT_EQ(row(1).substr(0, 5), "row2 ");  // scrolled once
  EXPECT_EQ(row(23).substr(70), "0123456789");
  EXPECT_EQ(row(24).substr(0, 5), "next ");
  expectCursor(24, 5);
}

TEST_F(TextConsoleTest, ALineEndInTheDeferredStateScrollsTwice) {
  numberRows();
  console.setCursor(24, 71);
  console.writeItem("0123456789");
  console.endLine();
  EXPECT_EQ(row(1).substr(0, 5), "row3 ");
  EXPECT_EQ(row(22).substr(70), "0123456789");
  EXPECT_EQ(row(23), std::string(80, ' '));
  expectCursor(24, 1);
}

TEST_F(TextConsoleTest, ARowOnlyCursorMoveKeepsTheDeferredScroll) {
  console.setCursor(24, 71);
  console.writeItem("0123456789");
  console.setCursor(7);
  expectCursor(7, 0);
  console.writeItem("X");
  // The pending scroll is made and the text starts at row 24, not row 7.
  EXPECT_EQ(console.grid().at(24, 1).character, 'X');
  EXPECT_EQ(row(7), std::string(80, ' '));
  EXPECT_EQ(row(23).substr(70), "0123456789");

  console.setCursor(24, 71);
  console.writeItem("0123456789");
  console.setCursor(7, 1);  // with a column: the deferral is dropped
  console.writeItem("Y");
  EXPECT_EQ(console.grid().at(7, 1).character, 'Y');
  EXPECT_EQ(row(24).substr(70), "0123456789");
}

TEST_F(TextConsoleTest, SetCursorOutsideTheGridRaisesInvalidOperationAndChangesNothing) {
  console.setCursor(3, 4);
  for (auto [r, c] : {std::pair{0, 1}, {26, 1}, {1, 81}, {1, 0}, {-1, 5}}) {
    // Copied into the lambda: clang before 16 cannot capture a structured binding.
    EXPECT_EQ(raisedCode([&, badRow = r, badColumn = c] { console.setCursor(badRow, badColumn); }),
              ErrorCode::InvalidOperation);
  }
  EXPECT_EQ(raisedCode([&] { console.setCursor(26, 0); }), ErrorCode::InvalidOperation);
  expectCursor(3, 4);
  EXPECT_EQ(raisedCode([&] { console.setCursor(std::nullopt, 81); }), ErrorCode::InvalidOperation);
  expectCursor(3, 4);
}

TEST_F(TextConsoleTest, TextOnRowTwentyFiveWrapsToRowTwentyFourAfterAScroll) {
  numberRows();
  console.setCursor(25);  // row only: the column stays
  console.setCursor(std::nullopt, 75);
  console.writeItem(std::string(81, '#') + "tail");
  EXPECT_EQ(row(25).substr(0, 5), "row25");
  EXPECT_EQ(row(25).substr(74), "######");
  EXPECT_EQ(row(1).substr(0, 5), "row2 ");
  EXPECT_EQ(row(24).substr(0, 79), std::string(75, '#') + "tail");
  expectCursor(24, 80);
}

TEST_F(TextConsoleTest, ControlCharacters) {
  console.setCursor(2, 3);
  console.placeText("\t|");  // to column 9
  EXPECT_EQ(console.grid().at(2, 9).character, '|');
  console.placeText(std::string("\x07") + "\x1c\x1c" + "R");  // bell; right twice
  EXPECT_EQ(terminal.beeps, 1);
  EXPECT_EQ(console.grid().at(2, 12).character, 'R');
  console.placeText(
      "\x1e"
      "U\x1f\x1f"
      "D");  // up, down twice
  EXPECT_EQ(console.grid().at(1, 13).character, 'U');
  EXPECT_EQ(console.grid().at(3, 14).character, 'D');
  console.setCursor(4, 1);
  console.placeText(
      "\x1d"
      "L");  // left from column 1: end of the row above
  EXPECT_EQ(console.grid().at(3, 80).character, 'L');
  console.placeText("a\nb");  // L wrapped the cursor to row 4
  EXPECT_EQ(console.grid().at(4, 1).character, 'a');
  EXPECT_EQ(console.grid().at(5, 1).character, 'b');
  console.placeText(
      "\x0b"
      "V");
  EXPECT_EQ(console.grid().at(1, 1).character, 'V');
  console.placeText("\x0c");
  EXPECT_EQ(screenRows(console.grid()), expectedScreen({}));
  console.placeText(std::string(1, '\0') + "\x7f\xff");  // other codes are glyphs
  EXPECT_EQ(console.grid().at(1, 1).character, 0);
  EXPECT_EQ(console.grid().at(1, 3).character, 0xff);
}

TEST_F(TextConsoleTest, ABreakRequestEndsTheRunAtTheNextItemBeforeAnythingIsWritten) {
  breakRequest.press();
  console.endLine();       // carried out
  console.setCursor(5);    // carried out
  console.placeText("p");  // carried out: no look at the request
  EXPECT_EQ(terminal.discards, 0);
  EXPECT_THROW(console.writeItem("never shown"), BreakTaken);
  EXPECT_EQ(terminal.discards, 1);
  EXPECT_FALSE(breakRequest.pending());
  EXPECT_EQ(row(5), "p" + std::string(79, ' '));
}

TEST_F(TextConsoleTest, EveryWritingOperationIsShownWhenItReturns) {
  console.writeItem("hello");
  EXPECT_EQ(terminal.shown.rowText(1).substr(0, 5), "hello");
  console.endLine();
  console.placeText("x");
  EXPECT_EQ(terminal.shown.at(2, 1).character, 'x');
}

// A terminal that, like the real one, redraws only the rows it is told have
// changed, so that a row changed but not named leaves a stale picture.
class RowCopyTerminal final : public Terminal {
 public:
  ConsoleGrid copy;
  int shows = 0;
  void show(const ConsoleGrid& grid, const DirtyRows& changed) override {
    ++shows;
    for (int row = 1; row <= ConsoleRows; ++row) {
      if (changed.test(static_cast<std::size_t>(row - 1))) {
        copy.cells[static_cast<std::size_t>(row - 1)] =
            grid.cells[static_cast<std::size_t>(row - 1)];
      }
    }
  }
  void service(const ConsoleGrid&) override {}
  void beep() override {}
  void discardKeystrokes() override {}
  void finish(const ConsoleGrid&) override {}
};

TEST(TextConsoleRows, TheTerminalIsToldOfEveryChangedRowAndOfNothingWhenNothingChanged) {
  RowCopyTerminal terminal;
  BreakRequest breakRequest;
  TextConsole console{terminal, breakRequest};
  // Each step, and whether it changes the picture.
  const std::vector<std::pair<std::function<void()>, bool>> steps = {
      {[&] { console.clearScreen(); }, true},  // clearing always redraws
      {[&] {
         console.setCursor(7, 3);
         console.writeItem("50.000");
       },
       true},
      {[&] {
         console.setCursor(7, 3);
         console.writeItem("50.000");
       },
       false},
      {[&] {
         console.setCursor(7, 3);
         console.writeItem("50.001");
       },
       true},
      {[&] {
         console.setCursor(7, 3);
         console.placeText(
             "X\x1d"
             "5");
       },
       true},  // and back
      {[&] {
         console.setCursor(8, 1);
         console.placeText("\t");
       },
       false},  // spaces on spaces
      {[&] {
         console.setCursor(3, 75);
         console.writeItem("wrapping");
       },
       true},
      {[&] {
         console.setCursor(24, 1);
         console.writeItem("bottom");
         console.endLine();
       },
       true},
      {[&] {
         console.setCursor(24, 71);
         console.placeText("0123456789");
       },
       true},
      {[&] { console.placeText("deferred scroll"); }, true},
      {[&] {
         console.setCursor(24, 1);
         console.endLine();
       },
       true},  // a scroll
      {[&] { console.placeText("\x0c"); }, true},
      {[&] { console.placeText("\x0c"); }, true},  // a form feed always redraws
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const int before = terminal.shows;
    const ConsoleGrid old = console.grid();
    steps[i].first();
    EXPECT_EQ(screenRows(terminal.copy), screenRows(console.grid())) << "step " << i;
    if (!steps[i].second) {
      EXPECT_EQ(screenRows(old), screenRows(console.grid())) << "step " << i;
      EXPECT_EQ(terminal.shows, before) << "step " << i << " showed an unchanged picture";
    }
  }
}

}  // namespace
}  // namespace rocof
