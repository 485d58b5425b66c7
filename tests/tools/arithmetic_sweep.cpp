// The long check of the portable extended type against the x87, beyond the
// test suite's fixed sample: every operation over every family of operands
// for as long as asked, and on request every single-precision pattern
// through the conversions and roundings that a store makes.
//
//   arithmetic-sweep [--duration SECONDS] [--seed N] [--threads N] [--all-singles]
//
// Prints what it checked and every difference (the first few in full);
// exits 1 when there was one.

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/extended80_cases.h"
#include "support/x87_reference.h"

#if !ROCOF_HAS_X87
#error the sweep compares with the x87: build it where long double is the x87 format
#endif

namespace rocof::testing {
namespace {

using Clock = std::chrono::steady_clock;
using E = Extended80;

constexpr int Shown = 20;

struct Tally {
  std::atomic<std::uint64_t> cases{0};
  std::atomic<std::uint64_t> differences{0};
};

class Report {
 public:
  void difference(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (++shown_ <= Shown) std::printf("DIFFERENCE %s\n", text.c_str());
  }

 private:
  std::mutex mutex_;
  int shown_ = 0;
};

// Random cases of every operation and family until the time is up.
void sweepOperations(std::uint64_t seed, Clock::time_point end, std::vector<Tally>& tallies,
                     Report& report) {
  CaseSource source(seed);
  constexpr int Batch = 4096;
  while (Clock::now() < end) {
    for (std::size_t index = 0; index < AllOperations.size(); ++index) {
      const Operation operation = AllOperations[index];
      for (const Family family : AllFamilies) {
        std::uint64_t checked = 0;
        std::uint64_t differences = 0;
        for (int i = 0; i < Batch; ++i) {
          const Operands operands = source.next(operation, family);
          if (!applies(operation, operands)) continue;
          ++checked;
          const Outcome ours = evaluate(operation, operands);
          const Outcome x87 = evaluateOnX87(operation, operands);
          if (ours == x87) continue;
          ++differences;
          report.difference(std::string(nameOf(operation)) + " (" + nameOf(family) + ") of " +
                            describe(operands.a) + " and " + describe(operands.b) + ", power " +
                            std::to_string(operands.power) + ": " + describe(ours) +
                            ", the x87 gives " + describe(x87));
        }
        tallies[index].cases += checked;
        tallies[index].differences += differences;
      }
    }
  }
}

std::uint32_t bitsOf(float value) {
  return std::bit_cast<std::uint32_t>(value);
}

// One single: widened, rounded back, and the values a store rounds next to
// it: the midpoint to the next single up and the 64-bit values on either
// side of it, the sums with the double 0.005 and the product with the double
// 0.05.
std::uint64_t checkSingle(std::uint32_t pattern, Report& report) {
  std::uint64_t differences = 0;
  const auto expect = [&](const char* what, std::uint64_t ours, std::uint64_t x87) {
    if (ours == x87) return;
    ++differences;
    char text[160];
    std::snprintf(text, sizeof text, "%s of single %08x: %016llx, the x87 gives %016llx", what,
                  pattern, static_cast<unsigned long long>(ours),
                  static_cast<unsigned long long>(x87));
    report.difference(text);
  };
  const auto single = std::bit_cast<float>(pattern);
  const E widened = single;
  // Through memory, so that the compiler cannot fold the widening and the
  // rounding back into nothing.
  volatile long double stored = single;
  const long double hardware = stored;
  const E hardwareBits = fromX87(hardware);
  expect("widening", widened.significand(), hardwareBits.significand());
  expect("widening (exponent)", widened.signAndExponent(), hardwareBits.signAndExponent());
  expect("rounding back", bitsOf(static_cast<float>(widened)),
         bitsOf(static_cast<float>(hardware)));
  if (!isfinite(widened)) return differences;

  const auto roundings = [&](const char* what, E value) {
    expect(what, bitsOf(static_cast<float>(value)), bitsOf(static_cast<float>(toX87(value))));
  };
  // Half a unit of the single's last place above it.
  const int field = widened.signAndExponent() & E::ExponentMask;
  const int exponent = widened.isZero() ? -150 : std::max(field - E::Bias - 24, -150);
  const E midpoint = widened + E::scaled(1, exponent) * (signbit(widened) ? -1 : 1);
  roundings("rounding the midpoint", midpoint);
  const std::uint64_t significand = midpoint.significand();
  if ((significand & 0x7fffffffffffffff) != 0x7fffffffffffffff) {
    roundings("rounding above the midpoint",
              E::fromBits(midpoint.signAndExponent(), significand + 1));
  }
  if ((significand & 0x7fffffffffffffff) != 0) {
    roundings("rounding below the midpoint",
              E::fromBits(midpoint.signAndExponent(), significand - 1));
  }
  // What the system does with a single: the shift by the double 0.005 and
  // the step of 0.05, each then stored.
  struct Step {
    const char* what;
    E ours;
    long double x87;
  };
  const Step steps[] = {
      {"adding 0.005", widened + 0.005, hardware + static_cast<long double>(0.005)},
      {"subtracting 0.005", widened - 0.005, hardware - static_cast<long double>(0.005)},
      {"multiplying by 0.05", widened * 0.05, hardware * static_cast<long double>(0.05)},
  };
  for (const Step& step : steps) {
    const E x87 = fromX87(step.x87);
    expect(step.what, step.ours.significand(), x87.significand());
    expect(step.what, step.ours.signAndExponent(), x87.signAndExponent());
    roundings(step.what, step.ours);
  }
  return differences;
}

void sweepSingles(std::uint64_t first, std::uint64_t last, Tally& tally, Report& report) {
  std::uint64_t differences = 0;
  for (std::uint64_t pattern = first; pattern < last; ++pattern) {
    differences += checkSingle(static_cast<std::uint32_t>(pattern), report);
  }
  tally.cases += last - first;
  tally.differences += differences;
}

}  // namespace
}  // namespace rocof::testing

int main(int argc, char** argv) {
  using namespace rocof::testing;
  double seconds = 60;
  std::uint64_t seed = 1;
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  bool allSingles = false;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--duration") == 0 && hasValue) {
      seconds = std::strtod(argv[++i], nullptr);
    } else if (std::strcmp(argv[i], "--seed") == 0 && hasValue) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--threads") == 0 && hasValue) {
      threads = static_cast<unsigned>(std::max(1L, std::strtol(argv[++i], nullptr, 10)));
    } else if (std::strcmp(argv[i], "--all-singles") == 0) {
      allSingles = true;
    } else {
      std::fprintf(stderr,
                   "usage: arithmetic-sweep [--duration SECONDS] [--seed N] [--threads N] "
                   "[--all-singles]\n");
      return 2;
    }
  }

  Report report;
  std::uint64_t differences = 0;
  const auto started = Clock::now();
  if (allSingles) {
    Tally tally;
    std::vector<std::thread> workers;
    constexpr std::uint64_t Patterns = std::uint64_t{1} << 32;
    for (unsigned t = 0; t < threads; ++t) {
      workers.emplace_back(sweepSingles, Patterns * t / threads, Patterns * (t + 1) / threads,
                           std::ref(tally), std::ref(report));
    }
    for (std::thread& worker : workers) worker.join();
    std::printf("all %llu singles: %llu differences\n",
                static_cast<unsigned long long>(tally.cases.load()),
                static_cast<unsigned long long>(tally.differences.load()));
    differences += tally.differences;
  }

  std::vector<Tally> tallies(AllOperations.size());
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(seconds));
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back(sweepOperations, seed * 1000 + t, end, std::ref(tallies),
                         std::ref(report));
  }
  for (std::thread& worker : workers) worker.join();
  std::uint64_t cases = 0;
  for (std::size_t i = 0; i < AllOperations.size(); ++i) {
    std::printf("%-14s %14llu cases, %llu differences\n", nameOf(AllOperations[i]),
                static_cast<unsigned long long>(tallies[i].cases.load()),
                static_cast<unsigned long long>(tallies[i].differences.load()));
    cases += tallies[i].cases;
    differences += tallies[i].differences;
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
  std::printf("%llu random cases on %u threads in %.0f s: %llu differences\n",
              static_cast<unsigned long long>(cases), threads, elapsed,
              static_cast<unsigned long long>(differences));
  return differences == 0 ? 0 : 1;
}
