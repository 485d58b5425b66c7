// The trend plots' cost on the program's thread: taking one report into the
// window, and composing the rows of an 80 x 40 terminal (at most four times a
// second), for the shortest and the longest window, in braille and ASCII.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "trend/trend_plot.h"

namespace {

using rocof::Glyphs;
using rocof::TrendPlot;
using rocof::TrendSettings;

// About 31 reports a second, as on the line.
constexpr std::int64_t ReportMillis = 32;

// A plot with its whole window filled with a wandering frequency.
TrendPlot filledPlot(std::int64_t windowMillis, Glyphs glyphs, std::int64_t& millis) {
  TrendPlot plot(TrendSettings{windowMillis, glyphs});
  for (millis = 0; millis < windowMillis; millis += ReportMillis) {
    plot.addReport(millis, {50.0 + 0.01 * static_cast<double>(millis % 7000) / 7000, 0.1, 0.5});
  }
  return plot;
}

void takeReport(benchmark::State& state) {
  std::int64_t millis = 0;
  TrendPlot plot = filledPlot(state.range(0) * 1000, Glyphs::Braille, millis);
  for (auto _ : state) {
    millis += ReportMillis;
    plot.addReport(millis, {50.0, 0.1, 0.5});
  }
}
BENCHMARK(takeReport)->Arg(30)->Arg(3600);

void composeRows(benchmark::State& state) {
  std::int64_t millis = 0;
  const Glyphs glyphs = state.range(1) == 0 ? Glyphs::Braille : Glyphs::Ascii;
  TrendPlot plot = filledPlot(state.range(0) * 1000, glyphs, millis);
  for (auto _ : state) {
    millis += 250;
    plot.addReport(millis, {50.0, 0.1, 0.5});
    benchmark::DoNotOptimize(plot.rows(14, millis));
  }
}
BENCHMARK(composeRows)->Args({30, 0})->Args({3600, 0})->Args({120, 1});

}  // namespace
