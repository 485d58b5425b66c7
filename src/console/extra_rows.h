#pragma once

#include <string>
#include <vector>

namespace rocof {

// The rows a terminal taller than the picture shows below it, from row 27
// down (row 26 stays blank). They are drawn apart from the console's grid:
// nothing shown there changes rows 1 to 25.
class ExtraRows {
 public:
  virtual ~ExtraRows() = default;
  // How many rows there are from row 27 down now, at least 80 columns wide;
  // 0 when there are none.
  [[nodiscard]] virtual int extraRows() const = 0;
  // Whether the terminal shows Unicode braille (U+2800 to U+28FF).
  [[nodiscard]] virtual bool showsBraille() const = 0;
  // Shows these rows from row 27 down, each of 80 characters; only the rows
  // that changed since the last show are sent. No rows clears them.
  virtual void showExtraRows(const std::vector<std::u32string>& rows) = 0;
};

}  // namespace rocof
