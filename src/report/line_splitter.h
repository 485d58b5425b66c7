#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace rocof {

// Cuts a file read in pieces into its lines, so that a file is read in
// bounded memory. A line end is LF, with a CR before it dropped; what follows
// the last line end is a torn row, kept apart.
class LineSplitter {
 public:
  using LineTaker = std::function<void(std::string_view line)>;

  explicit LineSplitter(LineTaker taker) : taker_(std::move(taker)) {}

  void feed(std::string_view piece);
  // The text after the last line end: empty when the file ended with one.
  const std::string& rest() const { return partial_; }

 private:
  void take(std::string_view line);

  LineTaker taker_;
  std::string partial_;
};

}  // namespace rocof
