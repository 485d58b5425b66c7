#pragma once

#include <optional>
#include <string>

namespace rocof {

// The password in a file of its own: its first line. A file that is
// missing, empty, or that others than its owner may read or write is
// refused, with the advice to fix it (as ssh does for its keys); `problem`
// then says why.
[[nodiscard]] std::optional<std::string> readPasswordFile(const std::string& path,
                                                          std::string& problem);

}  // namespace rocof
