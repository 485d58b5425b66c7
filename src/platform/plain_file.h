#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "common/result.h"

namespace rocof {

// The start of a file given on the command line, and its mode.
struct PlainFileText {
  std::string text;   // its first `longest` bytes at the most
  mode_t mode = 0;    // its permission bits
  bool whole = true;  // false when the file is longer than `longest`
};

// Reads a plain file that the command line names, without ever waiting on
// it: it is opened without blocking, so a FIFO, a device or a socket is
// refused at once instead of holding the start. Links are followed.
// `named` says what the file is for ("the CA file"); each problem is one
// sentence that starts with it or with "cannot read" and names `path`.
[[nodiscard]] Result<PlainFileText> readPlainFile(const std::string& path, const std::string& named,
                                                  std::size_t longest);

}  // namespace rocof
