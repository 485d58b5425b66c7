// The operations of the portable extended type beside the x87's own, on the
// same random operands of moderate size.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "common/extended80.h"

#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384

namespace {

using rocof::Extended80;

constexpr std::size_t ValueCount = 4096;

const std::vector<Extended80>& operands() {
  static const std::vector<Extended80> values = [] {
    std::mt19937_64 random(3);
    std::vector<Extended80> result(ValueCount);
    for (Extended80& value : result) {
      const auto field = static_cast<std::uint16_t>(16383 - 40 + random() % 80);
      value = Extended80::fromBits(field, random() | Extended80::IntegerBit);
    }
    return result;
  }();
  return values;
}

long double hardware(Extended80 value) {
  long double result = 0;
  const std::uint64_t significand = value.significand();
  const std::uint16_t signAndExponent = value.signAndExponent();
  std::memcpy(&result, &significand, 8);
  std::memcpy(reinterpret_cast<char*>(&result) + 8, &signAndExponent, 2);
  return result;
}

template <typename T, typename Operation>
void pairs(benchmark::State& state, const std::vector<T>& values, Operation operation) {
  for (auto _ : state) {
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
      benchmark::DoNotOptimize(operation(values[i], values[i + 1]));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size() - 1));
}

const std::vector<long double>& hardwareOperands() {
  static const std::vector<long double> values = [] {
    std::vector<long double> result;
    for (const Extended80 value : operands()) result.push_back(hardware(value));
    return result;
  }();
  return values;
}

void portableAdd(benchmark::State& s) {
  pairs(s, operands(), [](auto a, auto b) { return a + b; });
}
void x87Add(benchmark::State& s) {
  pairs(s, hardwareOperands(), [](auto a, auto b) { return a + b; });
}
void portableMultiply(benchmark::State& s) {
  pairs(s, operands(), [](auto a, auto b) { return a * b; });
}
void x87Multiply(benchmark::State& s) {
  pairs(s, hardwareOperands(), [](auto a, auto b) { return a * b; });
}
void portableDivide(benchmark::State& s) {
  pairs(s, operands(), [](auto a, auto b) { return a / b; });
}
void x87Divide(benchmark::State& s) {
  pairs(s, hardwareOperands(), [](auto a, auto b) { return a / b; });
}
void portableToFloat(benchmark::State& s) {
  pairs(s, operands(), [](auto a, auto) { return static_cast<float>(a); });
}
void x87ToFloat(benchmark::State& s) {
  pairs(s, hardwareOperands(), [](auto a, auto) { return static_cast<float>(a); });
}

BENCHMARK(portableAdd);
BENCHMARK(x87Add);
BENCHMARK(portableMultiply);
BENCHMARK(x87Multiply);
BENCHMARK(portableDivide);
BENCHMARK(x87Divide);
BENCHMARK(portableToFloat);
BENCHMARK(x87ToFloat);

}  // namespace

#endif
