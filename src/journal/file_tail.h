#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace rocof {

// What the last bytes of a journal file show.
struct TailScan {
  // How much of the tail lies up to and including its last line end: what
  // is left after it is a torn row. None when the tail holds no line end.
  std::optional<std::size_t> completeLength;
  // The seq of the last complete event row that has one.
  std::optional<std::uint64_t> lastSeq;
};

// Scans the last bytes of a file. When they do not start at the beginning
// of the file, their first line may be the end of a longer row and is not
// read for a seq.
TailScan scanTail(std::string_view tail, bool atFileStart);

}  // namespace rocof
