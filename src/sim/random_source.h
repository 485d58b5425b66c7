#pragma once

#include <cstdint>

namespace rocof::sim {

// A small random number generator (splitmix64) whose sequence depends only on
// its starting value, the same on every platform.
class RandomSource {
 public:
  explicit RandomSource(std::uint64_t start) : state_(start) {}

  std::uint64_t nextWord();
  // Uniform in [0, 1).
  double unit();
  // Uniform in [low, high).
  double between(double low, double high) { return low + (high - low) * unit(); }
  // -1, 0 or +1 with equal odds.
  int step();

 private:
  std::uint64_t state_;
};

}  // namespace rocof::sim
