#include "link/line_framer.h"

#include <cstddef>

namespace rocof {

namespace {

constexpr char CarriageReturn = '\r';
constexpr int RecordLineCount = 6;

}  // namespace

void LineFramer::resetFramer() {
  currentLine_.clear();
  state_ = FramerState::Unsynced;
  lineIndex_ = 1;
  reportDone_ = false;
  scanPosition_ = 0;
}

bool LineFramer::scanWindow(const Text& window, LineTable& lineTable) {
  while (!reportDone_) {
    ++scanPosition_;
    if (scanPosition_ < 1 || static_cast<std::size_t>(scanPosition_) > window.size()) return false;
    const char c = window[static_cast<std::size_t>(scanPosition_ - 1)];

    if (c != CarriageReturn) {
      if (state_ != FramerState::Unsynced) {
        currentLine_.push_back(c);
        state_ = FramerState::InLine;
      }
      continue;
    }

    switch (state_) {
      case FramerState::LineStart:  // an empty line: the collection restarts at slot 1
        lineIndex_ = 1;
        currentLine_.clear();
        state_ = FramerState::InLine;
        break;
      case FramerState::InLine:
        lineTable[static_cast<std::size_t>(lineIndex_)] = currentLine_;
        ++lineIndex_;
        currentLine_.clear();
        state_ = FramerState::LineStart;
        // The scan ends with the report: slot 7 is never written.
        if (lineIndex_ == RecordLineCount + 1) return true;
        break;
      case FramerState::Unsynced:  // the first carriage return only synchronises
        currentLine_.clear();
        state_ = FramerState::LineStart;
        break;
    }
  }
  return true;
}

}  // namespace rocof
