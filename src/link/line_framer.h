#pragma once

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
// It only frames: what a complete report goes on to is the caller's. Only
// resetFramer, scanWindow and markReportDone change its state; the rest may
// look at it.
class LineFramer {
 public:
  // Starts the framer afresh for a new poll cycle: no line, unsynchronised,
  // slot 1 next, no report done, no character examined.
  void resetFramer();

  // Examines the window's characters from scanPosition + 1 on. Returns true
  // as soon as the sixth line of a report has been stored (the scan ends
  // there: slot 7 is never written, the characters after it are not
  // examined), false when the window is used up without a complete report.
  // Once the report is done, returns true at once.
  [[nodiscard]] bool scanWindow(const Text& window, LineTable& lineTable);

  // The record processing finished the report that scanWindow completed.
  void markReportDone() { reportDone_ = true; }

  FramerState state() const { return state_; }
  // The LineTable slot that receives the next completed line, 1 to 7.
  [[nodiscard]] int lineIndex() const { return lineIndex_; }
  // The characters of the line being collected.
  const Text& currentLine() const { return currentLine_; }
  // 1-based position of the character being examined; 0 before the first.
  [[nodiscard]] int scanPosition() const { return scanPosition_; }
  // Whether the record processing has finished a report in this poll cycle.
  [[nodiscard]] bool reportDone() const { return reportDone_; }

 private:
  FramerState state_ = FramerState::Unsynced;
  int lineIndex_ = 1;
  Text currentLine_;
  int scanPosition_ = 0;
  bool reportDone_ = false;
};

}  // namespace rocof
