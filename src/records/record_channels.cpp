#include "records/record_channels.h"

#include <cmath>

#include "numbers/picture_field.h"

namespace rocof {

std::int32_t analogCode(const AnalogChannel& channel, Real value) {
  if (!std::isfinite(value)) return MissingCode;
  const Text text = makePictureField(channel.picture, value);
  if (text.front() == '%') return MissingCode;
  std::int64_t units = 0;
  bool negative = false;
  for (const char c : text) {
    if (c == '-') negative = true;
    if (c >= '0' && c <= '9') units = units * 10 + (c - '0');
  }
  if (negative) units = -units;
  if (units % channel.codesPerStep != 0) return MissingCode;
  const std::int64_t code = units / channel.codesPerStep;
  if (code < LowestCode || code > HighestCode) return MissingCode;
  return static_cast<std::int32_t>(code);
}

}  // namespace rocof
