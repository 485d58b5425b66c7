#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rocof {

// The journal's folder, read only. A call that fails says why in a short
// sentence; an empty one means success.
class JournalSource {
 public:
  using PieceTaker = std::function<void(std::string_view piece)>;

  virtual ~JournalSource() = default;

  // The names of the files in the folder; an error when it cannot be read.
  virtual std::string fileNames(std::vector<std::string>& names) = 0;
  // Reads a file of the folder from start to end in pieces of bounded size,
  // giving each piece to `taker` in turn.
  virtual std::string read(const std::string& name, const PieceTaker& taker) = 0;
};

}  // namespace rocof
