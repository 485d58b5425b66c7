#pragma once

#include <string>
#include <vector>

#include "console/terminal.h"

namespace rocof::testing {

// The terminal as memory: keeps the last picture shown and what happened.
class MemoryTerminal final : public Terminal {
 public:
  ConsoleGrid shown;
  ConsoleGrid serviced;  // the grid at the last service: where the cursor stands
  int shows = 0;
  int beeps = 0;
  int discards = 0;
  bool finished = false;
  ConsoleGrid finalGrid;

  void show(const ConsoleGrid& grid, const DirtyRows&) override {
    shown = grid;
    ++shows;
  }
  void service(const ConsoleGrid& grid) override { serviced = grid; }
  void beep() override { ++beeps; }
  void discardKeystrokes() override { ++discards; }
  void finish(const ConsoleGrid& grid) override {
    finished = true;
    finalGrid = grid;
  }
};

// The 25 rows of a grid, each 80 characters, for whole-screen comparisons.
std::vector<std::string> screenRows(const ConsoleGrid& grid);

// 25 rows of 80 characters from the given leading rows (shorter rows and
// missing rows are filled with blanks).
std::vector<std::string> expectedScreen(const std::vector<std::string>& rows);

}  // namespace rocof::testing
