#include "publish/sent_cursor.h"

#include <charconv>

namespace rocof {
namespace {

constexpr std::string_view Label = "acknowledged-seq ";

}  // namespace

std::string sentCursorText(std::uint64_t seq) {
  return std::string(Label) + std::to_string(seq) + "\n";
}

std::optional<std::uint64_t> parseSentCursor(std::string_view text) {
  if (!text.starts_with(Label) || !text.ends_with("\n")) return std::nullopt;
  const std::string_view digits = text.substr(Label.size(), text.size() - Label.size() - 1);
  if (digits.empty() || digits.size() > 20 || digits.front() == '+') return std::nullopt;
  std::uint64_t seq = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seq);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return seq;
}

}  // namespace rocof
