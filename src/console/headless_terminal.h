#pragma once

#include <string>

#include "console/terminal.h"

namespace rocof {

// A terminal that draws nothing: for a run without a terminal. It keeps the
// last picture, which pictureText() turns into text.
class HeadlessTerminal final : public Terminal {
 public:
  void show(const ConsoleGrid&, const DirtyRows&) override {}
  void service(const ConsoleGrid&) override {}
  void beep() override {}
  void discardKeystrokes() override {}
  void finish(const ConsoleGrid& grid) override { last_ = grid; }

  const ConsoleGrid& lastPicture() const { return last_; }

 private:
  ConsoleGrid last_;
};

// The 25 rows of a grid as lines of text, each without its trailing blanks
// and ended by a line feed.
[[nodiscard]] std::string pictureText(const ConsoleGrid& grid);

}  // namespace rocof
