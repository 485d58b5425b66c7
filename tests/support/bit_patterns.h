#pragma once

#include <bit>
#include <cstdint>

#include "common/real.h"

namespace rocof::testing {

// The single with this exact bit pattern, and the pattern of a single.
inline Real single(std::uint32_t bits) {
  return std::bit_cast<Real>(bits);
}
inline std::uint32_t bits(Real value) {
  return std::bit_cast<std::uint32_t>(value);
}

}  // namespace rocof::testing
