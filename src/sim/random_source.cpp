#include "sim/random_source.h"

namespace rocof::sim {

std::uint64_t RandomSource::nextWord() {
  state_ += 0x9E3779B97F4A7C15u;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

double RandomSource::unit() {
  // The top 53 bits give every double of [0, 1) on a grid of 2^-53.
  return static_cast<double>(nextWord() >> 11) * 0x1p-53;
}

int RandomSource::step() {
  return static_cast<int>(nextWord() % 3) - 1;
}

}  // namespace rocof::sim
