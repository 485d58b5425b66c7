// Number text and picture fields beside the C library's "%.16g" on the same
// values: live values of the relay (0 to 1000, as singles) and singles of any
// magnitude.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "numbers/number_text.h"
#include "numbers/picture_field.h"
#include "trips/trip_value_text.h"

namespace {

using rocof::Real;

constexpr std::size_t ValueCount = 4096;

const std::vector<Real>& liveValues() {
  static const std::vector<Real> values = [] {
    std::mt19937 random(1);
    std::uniform_real_distribution<float> range(0.0f, 1000.0f);
    std::vector<Real> result(ValueCount);
    for (Real& value : result) value = range(random);
    return result;
  }();
  return values;
}

const std::vector<Real>& anySingles() {
  static const std::vector<Real> values = [] {
    std::mt19937 random(2);
    std::vector<Real> result;
    while (result.size() < ValueCount) {
      const Real value = std::bit_cast<Real>(static_cast<std::uint32_t>(random()));
      if (std::isfinite(value)) result.push_back(value);
    }
    return result;
  }();
  return values;
}

const std::vector<Real>& valuesFor(std::int64_t set) {
  return set == 0 ? liveValues() : anySingles();
}

void setLabel(benchmark::State& state) {
  state.SetLabel(state.range(0) == 0 ? "live values" : "any single");
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ValueCount));
}

void numberText(benchmark::State& state) {
  const std::vector<Real>& values = valuesFor(state.range(0));
  for (auto _ : state) {
    for (const Real value : values) benchmark::DoNotOptimize(rocof::makeNumberText(value));
  }
  setLabel(state);
}

void pictureField(benchmark::State& state) {
  const std::vector<Real>& values = valuesFor(state.range(0));
  for (auto _ : state) {
    for (const Real value : values)
      benchmark::DoNotOptimize(rocof::makePictureField("###.##", value));
  }
  setLabel(state);
}

void tripValueText(benchmark::State& state) {
  const std::vector<Real>& values = valuesFor(state.range(0));
  for (auto _ : state) {
    for (const Real value : values) benchmark::DoNotOptimize(rocof::makeTripValueText(value, true));
  }
  setLabel(state);
}

void printfSixteenDigits(benchmark::State& state) {
  const std::vector<Real>& values = valuesFor(state.range(0));
  char buffer[64];
  for (auto _ : state) {
    for (const Real value : values) {
      std::snprintf(buffer, sizeof buffer, "%.16g", static_cast<double>(value));
      benchmark::DoNotOptimize(buffer);
    }
  }
  setLabel(state);
}

void printfSixteenDigitsWide(benchmark::State& state) {
  const std::vector<Real>& values = valuesFor(state.range(0));
  char buffer[64];
  for (auto _ : state) {
    for (const Real value : values) {
      std::snprintf(buffer, sizeof buffer, "%.16Lg", static_cast<long double>(value));
      benchmark::DoNotOptimize(buffer);
    }
  }
  setLabel(state);
}

BENCHMARK(numberText)->Arg(0)->Arg(1);
BENCHMARK(pictureField)->Arg(0)->Arg(1);
BENCHMARK(tripValueText)->Arg(0)->Arg(1);
BENCHMARK(printfSixteenDigits)->Arg(0)->Arg(1);
BENCHMARK(printfSixteenDigitsWide)->Arg(0)->Arg(1);

}  // namespace
