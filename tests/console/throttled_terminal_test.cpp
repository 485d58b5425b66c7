#include "console/throttled_terminal.h"

#include <gtest/gtest.h>

#include "console/headless_terminal.h"
#include "support/memory_terminal.h"

namespace rocof {
namespace {

// Counts what reaches the terminal behind the throttle, and which rows.
class CountingTerminal final : public Terminal {
 public:
  int shows = 0;
  DirtyRows rows;
  ConsoleGrid shown;
  bool finished = false;
  void show(const ConsoleGrid& grid, const DirtyRows& changed) override {
    ++shows;
    rows |= changed;
    shown = grid;
  }
  void service(const ConsoleGrid&) override {}
  void beep() override {}
  void discardKeystrokes() override {}
  void finish(const ConsoleGrid&) override { finished = true; }
};

DirtyRows row(int number) {
  DirtyRows rows;
  rows.set(static_cast<std::size_t>(number - 1));
  return rows;
}

TEST(ThrottledTerminal, ShowsAtMostTwentyFiveTimesASecondAndTheLastPictureExactly) {
  CountingTerminal inner;
  std::int64_t now = 1000000;
  ThrottledTerminal terminal(inner, 25, [&] { return now; });
  ConsoleGrid grid;
  terminal.show(grid, row(1));  // the first show goes through
  EXPECT_EQ(inner.shows, 1);
  // A thousand changes in the next second: 25 shows, 40 ms apart.
  for (int i = 0; i < 1000; ++i) {
    now += 1000;
    grid.at(7, 3).character = static_cast<std::uint8_t>('0' + i % 10);
    terminal.show(grid, row(i % 2 == 0 ? 7 : 10));
  }
  EXPECT_EQ(inner.shows, 26);
  EXPECT_TRUE(inner.rows.test(6) && inner.rows.test(9));
  // What changed after the last show is shown at the end.
  grid.at(12, 1).character = 'X';
  now += 1000;
  terminal.show(grid, row(12));
  EXPECT_EQ(inner.shows, 26);
  terminal.finish(grid);
  EXPECT_EQ(inner.shows, 27);
  EXPECT_TRUE(inner.rows.test(11));
  EXPECT_EQ(inner.shown.at(12, 1).character, 'X');
  EXPECT_EQ(inner.shown.at(7, 3).character, '9');
  EXPECT_TRUE(inner.finished);
}

TEST(ThrottledTerminal, NothingPendingMeansNoShowAtTheEnd) {
  CountingTerminal inner;
  ThrottledTerminal terminal(inner, 25, [] { return std::int64_t{0}; });
  ConsoleGrid grid;
  terminal.show(grid, row(3));
  terminal.finish(grid);
  EXPECT_EQ(inner.shows, 1);
}

TEST(HeadlessTerminal, ThePictureAsTwentyFiveLinesWithoutTrailingBlanks) {
  HeadlessTerminal terminal;
  ConsoleGrid grid;
  const std::string title = "Velmora R.O.C.O.F. Data Viewer";
  for (std::size_t i = 0; i < title.size(); ++i) {
    grid.at(1, static_cast<int>(i) + 1).character = static_cast<std::uint8_t>(title[i]);
  }
  grid.at(7, 3).character = '4';
  grid.at(25, 80).character = '#';
  terminal.finish(grid);
  std::string expected = title + "\n\n\n\n\n\n  4\n";
  for (int i = 8; i < 25; ++i) expected += "\n";
  expected += std::string(79, ' ') + "#\n";
  EXPECT_EQ(pictureText(terminal.lastPicture()), expected);
}

}  // namespace
}  // namespace rocof
