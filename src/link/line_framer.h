#pragma once

#include <functional>

#include "common/text.h"
#include "link/line_table.h"
#include "link/receive_window.h"

namespace rocof {

// Where the framer stands relative to the carriage-return lines of the stream.
enum class FramerState {
  Unsynced = 0,   // no carriage return seen yet in this window; characters are ignored
  LineStart = 1,  // a carriage return has just been seen; no character of the next line yet
  InLine = 2,     // collecting a line (also directly after an empty line)
};

// Turns one receive window into carriage-return lines and finds one report in
// it: six lines introduced by an empty line, stored in LineTable slots 1 to 6.
// The state is public so that the poll cycle and tests can look at it.
class LineFramer {
 public:
  FramerState state = FramerState::Unsynced;
  int lineIndex = 1;        // the LineTable slot that receives the next completed line, 1 to 7
  Text currentLine;         // the characters of the line being collected
  int scanPosition = 0;     // 1-based position of the character being examined; 0 before the first
  bool reportDone = false;  // set by the record processing when it has finished a report

  // Starts the framer afresh for a new poll cycle: no line, unsynchronised,
  // slot 1 next, no report done, no character examined.
  void resetFramer();

  // Examines the window's characters from scanPosition + 1 on. When the sixth
  // line of a report has been stored, runs processRecord (which ends by setting
  // reportDone) and ends the scan. Returns true when reportDone is set, false
  // when the window is used up without a report or processRecord returned
  // without setting reportDone. Whatever processRecord throws passes through.
  bool scanWindow(const Text& window, LineTable& lineTable,
                  const std::function<void()>& processRecord);
};

}  // namespace rocof
