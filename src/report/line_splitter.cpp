#include "report/line_splitter.h"

namespace rocof {

void LineSplitter::take(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  taker_(line);
}

void LineSplitter::feed(std::string_view piece) {
  while (!piece.empty()) {
    const auto end = piece.find('\n');
    if (end == std::string_view::npos) {
      partial_.append(piece);
      return;
    }
    if (partial_.empty()) {
      take(piece.substr(0, end));
    } else {
      partial_.append(piece.substr(0, end));
      take(partial_);
      partial_.clear();
    }
    piece.remove_prefix(end + 1);
  }
}

}  // namespace rocof
