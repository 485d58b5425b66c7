#pragma once

#include <cstdint>

#include "common/text.h"

namespace rocof {

// Appends `value` in decimal, with leading zeros to `width` digits when it
// is shorter: (7, 2) gives "07", (12345, 4) "12345", (-5, 4) "-5" (a
// negative value is written as it is).
void appendDigits(Text& text, std::int64_t value, int width);

// Appends exactly `width` digits (1 to 18): the last ones of the magnitude of
// `value`, with leading zeros. (812, 4) gives "0812", (12345, 4) "2345",
// (-5, 4) "0005": a field that must keep its place in a fixed layout.
void appendLastDigits(Text& text, std::int64_t value, int width);

}  // namespace rocof
