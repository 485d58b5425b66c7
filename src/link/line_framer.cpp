#include "link/line_framer.h"

#include <cstddef>

namespace rocof {

namespace {

constexpr char CarriageReturn = '\r';
constexpr int RecordLineCount = 6;

}  // namespace

void LineFramer::resetFramer() {
  currentLine.clear();
  state = FramerState::Unsynced;
  lineIndex = 1;
  reportDone = false;
  scanPosition = 0;
}

bool LineFramer::scanWindow(const Text& window, LineTable& lineTable,
                            const std::function<void()>& processRecord) {
  while (!reportDone) {
    ++scanPosition;
    if (scanPosition < 1 || static_cast<std::size_t>(scanPosition) > window.size()) return false;
    const char c = window[static_cast<std::size_t>(scanPosition - 1)];

    if (c != CarriageReturn) {
      if (state != FramerState::Unsynced) {
        currentLine.push_back(c);
        state = FramerState::InLine;
      }
      continue;
    }

    switch (state) {
      case FramerState::LineStart:  // an empty line: the collection restarts at slot 1
        lineIndex = 1;
        currentLine.clear();
        state = FramerState::InLine;
        break;
      case FramerState::InLine:
        lineTable[static_cast<std::size_t>(lineIndex)] = currentLine;
        ++lineIndex;
        currentLine.clear();
        state = FramerState::LineStart;
        if (lineIndex == RecordLineCount + 1) {
          processRecord();
          // The scan ends with the report: slot 7 is never written.
          return reportDone;
        }
        break;
      case FramerState::Unsynced:  // the first carriage return only synchronises
        currentLine.clear();
        state = FramerState::LineStart;
        break;
    }
  }
  return true;
}

}  // namespace rocof
