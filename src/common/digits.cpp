#include "common/digits.h"

#include <array>
#include <charconv>

namespace rocof {

void appendDigits(Text& text, std::int64_t value, int width) {
  std::array<char, 24> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  const auto length = static_cast<int>(end - digits.data());
  if (value >= 0 && length < width) text.append(static_cast<std::size_t>(width - length), '0');
  text.append(digits.data(), end);
}

void appendLastDigits(Text& text, std::int64_t value, int width) {
  std::uint64_t magnitude =
      value < 0 ? 0u - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::uint64_t limit = 1;
  for (int i = 0; i < width; ++i) limit *= 10;
  appendDigits(text, static_cast<std::int64_t>(magnitude % limit), width);
}

}  // namespace rocof
