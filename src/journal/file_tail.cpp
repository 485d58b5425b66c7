#include "journal/file_tail.h"

#include <charconv>

namespace rocof {
namespace {

// The third field of an event row, when it is a whole number. The fields
// before it (the two times) never hold a comma or a quote.
std::optional<std::uint64_t> seqOf(std::string_view row) {
  const auto first = row.find(',');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = row.find(',', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto third = row.find(',', second + 1);
  if (third == std::string_view::npos) return std::nullopt;
  const std::string_view field = row.substr(second + 1, third - second - 1);
  std::uint64_t seq = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), seq);
  if (field.empty() || error != std::errc() || end != field.data() + field.size()) {
    return std::nullopt;
  }
  return seq;
}

}  // namespace

TailScan scanTail(std::string_view tail, bool atFileStart) {
  TailScan scan;
  const auto lastEnd = tail.rfind('\n');
  if (lastEnd == std::string_view::npos) return scan;
  scan.completeLength = lastEnd + 1;
  std::size_t end = lastEnd;  // the line end of the row being read
  for (;;) {
    const auto before = end == 0 ? std::string_view::npos : tail.rfind('\n', end - 1);
    const std::size_t start = before == std::string_view::npos ? 0 : before + 1;
    if (start == 0 && !atFileStart) break;
    if (const auto seq = seqOf(tail.substr(start, end - start))) {
      scan.lastSeq = seq;
      break;
    }
    if (start == 0) break;
    end = before;
  }
  return scan;
}

}  // namespace rocof
