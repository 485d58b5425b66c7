#pragma once

#include "console/console_grid.h"

namespace rocof {

// Where the console's grid is shown: the user's terminal, or memory in tests.
class Terminal {
 public:
  virtual ~Terminal() = default;
  // Shows the grid; `changed` names the rows that differ from the last show.
  virtual void show(const ConsoleGrid& grid, const DirtyRows& changed) = 0;
  // Acts on what happened to the terminal meanwhile (a resize redraws).
  virtual void service(const ConsoleGrid& grid) = 0;
  virtual void beep() = 0;
  // Throws away keystrokes that are waiting.
  virtual void discardKeystrokes() = 0;
  // End of run: the picture stays, the cursor is shown under it (see
  // EndOfRunCursor) and the terminal's modes are restored.
  virtual void finish(const ConsoleGrid& grid) = 0;
};

}  // namespace rocof
