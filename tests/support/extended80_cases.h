#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "common/extended80.h"

namespace rocof::testing {

// The operations of the portable extended type that are checked against the
// x87, one at a time.
enum class Operation {
  Add,
  Subtract,
  Multiply,
  Divide,
  Negate,
  Compare,
  ToFloat,
  ToDouble,
  FromFloat,
  FromDouble,
  FromInteger,
  ToInteger,
  Frexp,
  Ldexp,
  Rint,
  Floor,
  Fabs,
  Classify,
};
inline constexpr std::array AllOperations = {
    Operation::Add,       Operation::Subtract,   Operation::Multiply,    Operation::Divide,
    Operation::Negate,    Operation::Compare,    Operation::ToFloat,     Operation::ToDouble,
    Operation::FromFloat, Operation::FromDouble, Operation::FromInteger, Operation::ToInteger,
    Operation::Frexp,     Operation::Ldexp,      Operation::Rint,        Operation::Floor,
    Operation::Fabs,      Operation::Classify,
};
const char* nameOf(Operation operation);

// Where the operands come from.
enum class Family {
  Random,         // any encoding of the whole format
  NearExponents,  // exponents within two of each other, neighbours, equal values: cancellation
  Midpoints,      // exact results at and next to the rounding midpoints of 64, 53 and 24 bits
  Runs,           // significands of long runs of ones and zeros
  Specials,       // zeros, infinities, NaNs, the largest and smallest normals and subnormals
  Extremes,       // results next to overflow and deep in the subnormal range
  Singles,        // widened singles with the system's own constants and operations
};
inline constexpr std::array AllFamilies = {
    Family::Random,   Family::NearExponents, Family::Midpoints, Family::Runs,
    Family::Specials, Family::Extremes,      Family::Singles,
};
const char* nameOf(Family family);

// The operands of one case: two values, and a power of two for ldexp. The
// conversions from float, double and integers read their source from the
// bits of `a`.
struct Operands {
  Extended80 a;
  Extended80 b;
  int power = 0;
};

// What an operation gave, as bits: a value of the format as its significand
// and its sign and exponent field, a single or a double as its pattern, a
// comparison as one bit per relation; frexp adds its exponent, the integer
// conversions give a second result.
struct Outcome {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  std::uint64_t third = 0;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Deterministic operands for an operation and a family: the same seed gives
// the same cases on every processor (the raw output of mt19937_64 only).
class CaseSource {
 public:
  explicit CaseSource(std::uint64_t seed) : random_(seed) {}
  Operands next(Operation operation, Family family);

 private:
  std::uint64_t bits() { return random_(); }
  std::uint64_t below(std::uint64_t bound) { return random_() % bound; }
  bool coin() { return (random_() & 1) != 0; }

  Extended80 value(int field, std::uint64_t significand);  // with a random sign
  Extended80 anyEncoding();
  Extended80 finite(int field);
  Extended80 special();
  std::uint64_t runs();
  Operands nearExponents();
  Operands midpoints(Operation operation);
  Operands nearMidpointQuotient();
  Operands extremes(Operation operation);
  Operands singles(Operation operation);

  std::mt19937_64 random_;
};

// The outcome of the portable type.
Outcome evaluate(Operation operation, const Operands& operands);

// Whether the operation is defined for these operands (a truncation to an
// integer only within the integer's range).
bool applies(Operation operation, const Operands& operands);

// FNV-1a over the operation and its outcome, the same on every processor.
std::uint64_t addToDigest(std::uint64_t digest, Operation operation, const Outcome& outcome);
inline constexpr std::uint64_t EmptyDigest = 0xcbf29ce484222325;

std::string describe(Extended80 value);
std::string describe(const Outcome& outcome);

}  // namespace rocof::testing
