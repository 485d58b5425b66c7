#pragma once

#include <string>

#include "common/result.h"

namespace rocof {

// The password in a file of its own: its first line. A file that is
// missing, empty, not a plain file (a FIFO is refused at once, never waited
// on), or that others than its owner may read or write is refused, with the
// advice to fix it (as ssh does for its keys); the problem then says why.
[[nodiscard]] Result<std::string> readPasswordFile(const std::string& path);

}  // namespace rocof
