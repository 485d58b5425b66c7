// Prints the number text, the four picture fields and both trip value texts
// of a fixed sample of singles, then the measurements, picture fields and
// trip messages of a fixed sample of reports, one line each. Two builds agree
// bit for bit when their outputs are the same bytes; scripts/compare-number-forms
// runs it on each and compares.
//
//   number-forms [--singles N] [--reports N]

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "decode/measurement_derivation.h"
#include "numbers/number_text.h"
#include "numbers/picture_field.h"
#include "support/fixed_clock.h"
#include "trips/trip_detector.h"
#include "trips/trip_value_text.h"

namespace rocof {
namespace {

constexpr const char* Pictures[] = {"##.###", "##.##", "###.##", "#.##"};

// The text a step makes, or the code it raises.
std::string textOf(const std::function<Text()>& step) {
  try {
    return step();
  } catch (const RunTimeError& failure) {
    return "raises " + std::to_string(failure.code);
  }
}

std::string hex(std::uint32_t bits) {
  char text[12];
  std::snprintf(text, sizeof text, "%08x", bits);
  return text;
}

void printSingle(Real value) {
  std::string line = hex(std::bit_cast<std::uint32_t>(value));
  line += " [" + textOf([&] { return makeNumberText(value); }) + "]";
  for (const char* picture : Pictures) {
    line += " [" + textOf([&] { return makePictureField(picture, value); }) + "]";
  }
  line += " [" + textOf([&] { return makeTripValueText(value, true); }) + "]";
  line += " [" + textOf([&] { return makeTripValueText(value, false); }) + "]";
  std::puts(line.c_str());
}

// The singles: the ones named in the tests, every pattern of a seeded
// generator, and the singles next to each halfway point of two and three
// decimals up to 1000, where the pictures and the trip texts round.
std::vector<Real> sampleSingles(std::size_t count) {
  std::vector<Real> values;
  for (const std::uint32_t bits :
       {0x00000000u, 0x80000000u, 0x00000001u, 0x7f7fffffu, 0x7f800000u, 0x7fc00000u, 0x3dcccccdu,
        0x4145851fu, 0x42c7ff7du, 0x402b3333u, 0x3d4ccccdu, 0x92f08807u, 0x558ea880u}) {
    values.push_back(std::bit_cast<Real>(bits));
  }
  std::mt19937 random(20240614);
  for (std::size_t i = 0; i < count; ++i) {
    values.push_back(std::bit_cast<Real>(static_cast<std::uint32_t>(random())));
  }
  for (int n = 1; n < 2000000; n += 2 * 97) {  // every 97th halfway point of 1/2000
    const Real near = static_cast<Real>(n / 2000.0);
    const auto bits = std::bit_cast<std::uint32_t>(near);
    for (std::uint32_t step = bits - 2; step <= bits + 2; ++step) {
      values.push_back(std::bit_cast<Real>(step));
    }
  }
  return values;
}

// A report's decoding with trip detection that always finds a trip starting,
// in the order of the viewer's pipeline, and no screen.
class TripEveryReport final {
 public:
  TripEveryReport(MeasurementSet& values, Clock& clock) : values_(values), clock_(clock) {}
  void process(const LineTable& table) {
    const VectorShiftCounts counts = deriveVectorShift(table, values_);
    // A report after one with a shift and one without: a message is due.
    detector_.previousShift = 1;
    detector_.earlierShift = 0;
    detectVectorTrip(detector_, values_, log_, clock_, counts.periodCount, counts.vectorTripCount);
    const Real rocofTripped = deriveRocof(table, values_);
    detector_.rocofLatch = 0;
    detectRocofTrip(detector_, log_, clock_, rocofTripped);
  }
  const TripLog& log() const { return log_; }

 private:
  TripLog log_;
  TripDetector detector_;
  MeasurementSet& values_;
  Clock& clock_;
};

std::string hexField(std::uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

// Every period count from 0 to 65535 once, with seeded values of the other
// fields, through the whole decoding and both trip messages.
void printReports(std::size_t count) {
  std::mt19937 random(1994);
  testing::FixedClock clock;
  for (std::size_t i = 0; i < count; ++i) {
    LineTable table;
    const auto period = static_cast<std::uint32_t>(i % 65536);
    table[1] = hexField(period);
    for (int slot = 2; slot <= 6; ++slot)
      table[static_cast<std::size_t>(slot)] = hexField(random() & 0xffff);
    MeasurementSet values;
    TripEveryReport steps(values, clock);
    std::string line = table[1] + " " + table[2] + " " + table[3] + " " + table[4] + " " +
                       table[5] + " " + table[6] + ":";
    try {
      steps.process(table);
      for (const Real value : {values.frequency, values.vectorShiftLimit, values.vectorShiftTripped,
                               values.rocofLimit, values.rocofPresent, values.rocofTripped}) {
        line += " " + hex(std::bit_cast<std::uint32_t>(value));
      }
      line += " [" + makePictureField("##.###", values.frequency) + "]";
      line += " [" + makePictureField("##.##", values.vectorShiftLimit) + "]";
      line += " [" + makePictureField("###.##", values.vectorShiftTripped) + "]";
      line += " [" + makePictureField("#.##", values.rocofPresent) + "]";
      for (const Text& message : listTripMessages(steps.log())) line += " [" + message + "]";
    } catch (const RunTimeError& failure) {
      line += " raises " + std::to_string(failure.code);
    }
    std::puts(line.c_str());
  }
}

std::size_t countOption(int argc, char** argv, const char* name, std::size_t fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return std::strtoull(argv[i + 1], nullptr, 10);
  }
  return fallback;
}

}  // namespace
}  // namespace rocof

int main(int argc, char** argv) {
  for (int i = 1; i < argc; i += 2) {
    if ((std::strcmp(argv[i], "--singles") != 0 && std::strcmp(argv[i], "--reports") != 0) ||
        i + 1 >= argc) {
      std::fprintf(stderr, "usage: number-forms [--singles N] [--reports N]\n");
      return 2;
    }
  }
  const std::size_t singles = rocof::countOption(argc, argv, "--singles", 200000);
  const std::size_t reports = rocof::countOption(argc, argv, "--reports", 65536);
  for (const rocof::Real value : rocof::sampleSingles(singles)) rocof::printSingle(value);
  rocof::printReports(reports);
  return 0;
}
