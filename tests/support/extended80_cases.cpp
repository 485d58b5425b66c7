#include "support/extended80_cases.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "support/operation_evaluation.h"

namespace rocof::testing {
namespace {

using E = Extended80;
constexpr int Bias = E::Bias;
constexpr int LargestField = 0x7ffe;

std::uint16_t fieldWithSign(int field, bool negative) {
  return static_cast<std::uint16_t>((negative ? E::SignBit : 0) | std::clamp(field, 0, 0x7fff));
}

// A finite value with this exponent field: a normal one with the integer bit
// set, a subnormal one (field 0) without it.
E withField(int field, std::uint64_t significand, bool negative) {
  field = std::clamp(field, 0, LargestField);
  significand = field == 0 ? significand & ~E::IntegerBit : significand | E::IntegerBit;
  return E::fromBits(fieldWithSign(field, negative), significand);
}

int fieldOf(E value) {
  return value.signAndExponent() & E::ExponentMask;
}

// A significand of t random bits with the top one set, at the top.
std::uint64_t shortSignificand(std::uint64_t random, int t) {
  const std::uint64_t top = std::uint64_t{1} << (t - 1);
  const std::uint64_t value = (random & (top - 1)) | top | 1;
  return value << (64 - t);
}

Outcome of(E value) {
  return {value.significand(), value.signAndExponent(), 0};
}

}  // namespace

const char* nameOf(Operation operation) {
  switch (operation) {
    case Operation::Add:
      return "add";
    case Operation::Subtract:
      return "subtract";
    case Operation::Multiply:
      return "multiply";
    case Operation::Divide:
      return "divide";
    case Operation::Negate:
      return "negate";
    case Operation::Compare:
      return "compare";
    case Operation::ToFloat:
      return "to float";
    case Operation::ToDouble:
      return "to double";
    case Operation::FromFloat:
      return "from float";
    case Operation::FromDouble:
      return "from double";
    case Operation::FromInteger:
      return "from integer";
    case Operation::ToInteger:
      return "to integer";
    case Operation::Frexp:
      return "frexp";
    case Operation::Ldexp:
      return "ldexp";
    case Operation::Rint:
      return "rint";
    case Operation::Floor:
      return "floor";
    case Operation::Fabs:
      return "fabs";
    case Operation::Classify:
      return "classify";
  }
  return "?";
}

const char* nameOf(Family family) {
  switch (family) {
    case Family::Random:
      return "random encodings";
    case Family::NearExponents:
      return "near exponents";
    case Family::Midpoints:
      return "midpoints";
    case Family::Runs:
      return "runs of ones and zeros";
    case Family::Specials:
      return "specials";
    case Family::Extremes:
      return "range ends";
    case Family::Singles:
      return "widened singles";
  }
  return "?";
}

// Every random draw below is a statement of its own, or one element of a
// braced list (which runs in order), never one of several arguments of a call:
// the order in which a call's arguments run differs between compilers and
// processors, and the sample must not.

E CaseSource::value(int field, std::uint64_t significand) {
  const bool negative = coin();
  return withField(field, significand, negative);
}

E CaseSource::anyEncoding() {
  const auto field = static_cast<int>(bits() & E::ExponentMask);
  std::uint64_t significand = bits();
  if (field == 0) {
    significand &= ~E::IntegerBit;
  } else {
    significand |= E::IntegerBit;
  }
  const bool negative = coin();
  return E::fromBits(fieldWithSign(field, negative), significand);
}

// Mostly within a few hundred binary orders of 1, sometimes anywhere.
E CaseSource::finite(int field) {
  if (field < 0) {
    field = below(4) == 0 ? static_cast<int>(below(LargestField)) + 1
                          : Bias + static_cast<int>(below(401)) - 200;
  }
  return value(field, bits());
}

E CaseSource::special() {
  const std::uint64_t choice = below(20);
  const bool negative = coin();
  const std::uint64_t random = bits();
  const std::uint64_t small = below(4);
  const auto nan = [negative](std::uint64_t significand) {
    return E::fromBits(fieldWithSign(0x7fff, negative), E::IntegerBit | significand);
  };
  switch (choice) {
    case 0:
      return E::fromBits(fieldWithSign(0, negative), 0);  // zero
    case 1:
      return nan(0);  // infinity
    case 2:
      return nan(E::QuietBit);  // the default NaN's pattern
    case 3:
      return nan(E::QuietBit | random);  // a quiet NaN with a payload
    case 4:
      return nan((random >> (2 + small * 15)) | 1);  // a signalling NaN
    case 5:
      return withField(LargestField, ~std::uint64_t{0}, negative);  // the largest
    case 6:
      return withField(LargestField, ~std::uint64_t{0} - small, negative);
    case 7:
      return withField(1, E::IntegerBit, negative);  // the smallest normal
    case 8:
      return withField(1, E::IntegerBit + small, negative);
    case 9:
      return withField(0, ~E::IntegerBit, negative);  // the largest subnormal
    case 10:
      return withField(0, 1 + small, negative);  // the smallest subnormals
    case 11:
      return withField(0, random >> (random % 64), negative);  // any subnormal
    case 12:
      return withField(Bias + static_cast<int>(small), E::IntegerBit, negative);  // 1, 2, 4
    case 13:
      return withField(Bias - 1, E::IntegerBit, negative);  // one half
    case 14:
      return withField(Bias + 63, E::IntegerBit + small, negative);
    case 15:
      return withField(Bias + 63, ~std::uint64_t{0}, negative);  // 2^64 - 1
    default:
      return finite(-1);
  }
}

// Alternating runs of ones and zeros, starting with the integer bit.
std::uint64_t CaseSource::runs() {
  std::uint64_t significand = 0;
  int position = 64;
  bool ones = true;
  while (position > 0) {
    const int length = std::min(position, 1 + static_cast<int>(coin() ? below(4) : below(48)));
    position -= length;
    if (ones) {
      const std::uint64_t run = length == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << length) - 1;
      significand |= run << position;
    }
    ones = !ones;
  }
  return significand | E::IntegerBit;
}

Operands CaseSource::nearExponents() {
  const E a = finite(static_cast<int>(below(LargestField - 4)) + 3);
  const int field = fieldOf(a);
  E b;
  switch (below(5)) {
    case 0:
    case 1:
      b = finite(field + static_cast<int>(below(5)) - 2);
      break;
    case 2: {  // a few units of the last place away
      const std::uint64_t step = below(5);
      const std::uint64_t significand = coin() ? a.significand() + step : a.significand() - step;
      b = value(field, (significand & E::IntegerBit) != 0 ? significand : a.significand());
      break;
    }
    case 3:  // the same magnitude
      b = value(field, a.significand());
      break;
    default: {  // a long common prefix
      const std::uint64_t difference = bits() >> (8 + below(56));
      b = value(field, a.significand() ^ difference);
    }
  }
  return {a, b, static_cast<int>(below(129)) - 64};
}

Operands CaseSource::midpoints(Operation operation) {
  const int moderate = Bias + static_cast<int>(below(2001)) - 1000;
  const int nearOne = Bias + static_cast<int>(below(201)) - 100;
  switch (operation) {
    case Operation::Add:
    case Operation::Subtract:
    case Operation::Compare: {
      // The smaller operand near half a unit of the larger one's last place:
      // the exact sum lies at or next to a midpoint of 64 bits.
      const E a = value(moderate, coin() ? bits() : runs());
      std::uint64_t significand = E::IntegerBit;
      switch (below(4)) {
        case 0:
          break;
        case 1:
          significand += below(8);
          break;
        case 2:
          significand = ~std::uint64_t{0} - below(8);
          break;
        default:
          significand = bits();
      }
      const int field = moderate - 64 + static_cast<int>(below(3)) - 1;
      return {a, value(field, significand), 0};
    }
    case Operation::Multiply: {
      // A short significand times any: the product's bits beyond the 64th are
      // few, so they often make exactly half or a unit next to it.
      const int t = 1 + static_cast<int>(below(16));
      const E a = value(moderate, shortSignificand(bits(), t));
      const int otherBits = coin() ? 64 : 1 + static_cast<int>(below(60));
      const std::uint64_t other = shortSignificand(bits(), otherBits);
      return {a, value(nearOne, other), 0};
    }
    case Operation::Divide: {
      if (coin()) return nearMidpointQuotient();
      const int t = 1 + static_cast<int>(below(20));
      const std::uint64_t divisor = shortSignificand(bits(), t);
      const E b = value(nearOne, divisor);
      if (coin()) return {value(moderate, bits()), b, 0};
      // An exact quotient, or one unit of the dividend next to it.
      const int quotientBits = 1 + static_cast<int>(below(static_cast<std::uint64_t>(64 - t)));
      const std::uint64_t quotient = shortSignificand(bits(), quotientBits) >> (64 - quotientBits);
      const std::uint64_t product = quotient * (divisor >> (64 - t));
      std::uint64_t significand = product << std::countl_zero(product);
      if (below(3) == 0) significand += coin() ? 1 : ~std::uint64_t{0};
      return {value(moderate, significand), b, 0};
    }
    case Operation::ToFloat:
    case Operation::ToDouble:
    case Operation::Rint:
    case Operation::Floor:
    case Operation::ToInteger: {
      // The kept bits random, the dropped ones at, next to or away from half.
      int kept = 24;
      int field = Bias + static_cast<int>(below(282)) - 152;  // single subnormals to overflow
      if (operation == Operation::ToDouble) {
        kept = 53;
        field = Bias + static_cast<int>(below(2104)) - 1078;
      } else if (operation != Operation::ToFloat) {
        const int exponent = static_cast<int>(below(67)) - 2;  // units from beyond to below
        field = Bias + exponent;
        kept = std::clamp(exponent + 1, 1, 64);
      }
      const int dropped = 64 - kept;
      std::uint64_t low = 0;
      if (dropped > 0) {
        const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
        const std::uint64_t mask = (half << 1) - 1;
        switch (below(6)) {
          case 0:
            low = half;
            break;
          case 1:
            low = half + 1;
            break;
          case 2:
            low = half - 1;
            break;
          case 3:
            low = 0;
            break;
          case 4:
            low = mask;
            break;
          default:
            low = bits() & mask;
        }
      }
      const std::uint64_t high = (bits() >> dropped) << dropped;
      return {value(field, high | low), E{}, 0};
    }
    default:
      return {value(moderate, bits()), finite(-1), 0};
  }
}

// A quotient that is never exactly at a midpoint of 64 bits (no quotient
// is), but as close to one as a divisor allows.
Operands CaseSource::nearMidpointQuotient() {
  __extension__ using Wide128 = unsigned __int128;
  const auto inverseOf = [](std::uint64_t odd) {  // modulo 2^64, by Newton's steps
    std::uint64_t inverse = odd;
    for (int i = 0; i < 6; ++i) inverse *= 2 - odd * inverse;
    return inverse;
  };
  const auto operands = [this](std::uint64_t dividend, std::uint64_t divisor) {
    const int fieldA = Bias + static_cast<int>(below(201)) - 100;
    const int fieldB = Bias + static_cast<int>(below(201)) - 100;
    return Operands{value(fieldA, dividend), value(fieldB, divisor), 0};
  };
  if (coin()) {
    // A divisor B of t bits (odd) and an odd 65-bit M: A = (B x M + c) / 2^(t+1)
    // with a small odd c gives A / B = (M + c / B) / 2^(t+1), within |c| / B
    // of the 65th bit's half.
    const int t = 1 + static_cast<int>(below(62));
    const std::uint64_t divisor = shortSignificand(bits(), t) >> (64 - t);
    const std::uint64_t c = coin() ? 1 + 2 * below(2) : 0 - (1 + 2 * below(2));
    const std::uint64_t modulus = (std::uint64_t{1} << (t + 1)) - 1;
    const std::uint64_t residue = (0 - c) * inverseOf(divisor) & modulus;
    const Wide128 midpoint = (Wide128{1} << 64) | (Wide128{bits()} & ~Wide128{modulus}) | residue;
    const Wide128 sum =
        Wide128{divisor} * midpoint + static_cast<Wide128>(static_cast<std::int64_t>(c));
    auto dividend = static_cast<std::uint64_t>(sum >> (t + 1));
    dividend <<= std::countl_zero(dividend);
    return operands(dividend, divisor << std::countl_zero(divisor));
  }
  // A full 64-bit odd divisor B and a dividend A below it with
  // 2^64 x A = B x Q + (B +- 1) / 2: the quotient's bits after the 64th are
  // half a unit plus or minus 1 / (2B), so only the remainder at the very end
  // tells which side of the midpoint it lies.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::uint64_t divisor = bits() | E::IntegerBit | 1;
    const std::uint64_t rest = divisor / 2 + (coin() ? 1 : 0);
    const std::uint64_t quotient = (0 - rest) * inverseOf(divisor);
    const Wide128 product = Wide128{divisor} * quotient + rest;
    const auto dividend = static_cast<std::uint64_t>(product >> 64);
    if ((quotient & E::IntegerBit) != 0 && (dividend & E::IntegerBit) != 0) {
      return operands(dividend, divisor);
    }
  }
  const std::uint64_t dividend = bits();
  return operands(dividend, bits());
}

Operands CaseSource::extremes(Operation operation) {
  // Where results leave the normal range: next to overflow, at the smallest
  // normal, at the last subnormal and beyond it.
  static constexpr std::array<int, 4> Targets = {LargestField, 1, -62, -70};
  const std::size_t end = below(Targets.size());
  const int noise = static_cast<int>(below(7)) - 3;
  const int target = Targets[end] + noise;
  const std::uint64_t significand = coin() ? bits() : runs();
  switch (operation) {
    case Operation::Multiply:
    case Operation::Divide: {
      // The result's exponent field, field(a) + field(b) - bias or
      // field(a) - field(b) + bias, at the target where the fields allow.
      const bool product = operation == Operation::Multiply;
      const int fieldB = 1 + static_cast<int>(below(LargestField));
      const int fieldA =
          std::clamp(product ? target - fieldB + Bias : target + fieldB - Bias, 1, LargestField);
      const int adjustedB =
          std::clamp(product ? target - fieldA + Bias : fieldA - target + Bias, 0, LargestField);
      return {value(fieldA, significand), value(adjustedB, bits()), 0};
    }
    case Operation::Add:
    case Operation::Subtract: {
      if (coin()) {
        const int field = LargestField - static_cast<int>(below(2));
        return {value(field, significand), value(field, runs()), 0};
      }
      const int fieldA = static_cast<int>(below(3));
      const int fieldB = static_cast<int>(below(3));
      const std::uint64_t other = bits() >> below(64);
      return {value(fieldA, significand), value(fieldB, other), 0};
    }
    case Operation::ToFloat:
    case Operation::ToDouble: {
      const bool single = operation == Operation::ToFloat;
      const int overflow = single ? 127 : 1023;
      const int underflow = single ? -150 : -1075;
      const int exponent = (coin() ? overflow : underflow) + static_cast<int>(below(5)) - 2;
      const std::uint64_t bitsOfValue = coin() ? significand : ~std::uint64_t{0} - below(4);
      return {value(Bias + exponent, bitsOfValue), E{}, 0};
    }
    case Operation::Ldexp: {
      const E a = coin() ? finite(-1) : value(0, bits() >> below(64));
      const int field = fieldOf(a);
      const int exponent = field == 0 ? E::MinExponent : field - Bias;
      const int goal = end == 0 ? E::MaxExponent : E::MinExponent - 1 + Targets[end];
      return {a, E{}, goal - exponent + noise};
    }
    default: {
      const int field =
          coin() ? LargestField - static_cast<int>(below(3)) : static_cast<int>(below(3));
      return {value(field, significand), value(field, bits()), 0};
    }
  }
}

Operands CaseSource::singles(Operation operation) {
  // The system's own operations: widened singles with the double constants
  // 0.05 and 0.005, the whole numbers 360 and 2000000, and each other.
  const E single = std::bit_cast<float>(static_cast<std::uint32_t>(bits()));
  const E other = std::bit_cast<float>(static_cast<std::uint32_t>(bits()));
  switch (operation) {
    case Operation::Add:
    case Operation::Subtract:
      return {single, below(3) == 0 ? other : E{0.005}, 0};
    case Operation::Multiply: {
      static const std::array<E, 3> Factors = {E{0.05}, E{360}, E{0.005}};
      return {single, coin() ? other : Factors[below(Factors.size())], 0};
    }
    case Operation::Divide:
      return {coin() ? single : E{2000000}, other, 0};
    case Operation::ToFloat:
    case Operation::ToDouble: {
      // A widened single with bits beyond the 24th: what a store rounds.
      const std::uint64_t low = below(4) == 0 ? std::uint64_t{1} << 39 : bits() >> 24;
      return {
          E::fromBits(single.signAndExponent(), single.significand() | (single.isNaN() ? 0 : low)),
          E{}, 0};
    }
    default:
      return {single, other, static_cast<int>(below(61)) - 30};
  }
}

Operands CaseSource::next(Operation operation, Family family) {
  Operands operands;
  switch (family) {
    case Family::Random:
      operands = {
          anyEncoding(), anyEncoding(),
          coin() ? static_cast<int>(below(200001)) - 100000 : static_cast<int>(below(141)) - 70};
      break;
    case Family::NearExponents:
      operands = nearExponents();
      break;
    case Family::Midpoints:
      operands = midpoints(operation);
      break;
    case Family::Runs: {
      const int field = Bias + static_cast<int>(below(601)) - 300;
      const int otherField = field + static_cast<int>(below(141)) - 70;
      operands = {value(field, runs()), value(otherField, runs()),
                  static_cast<int>(below(141)) - 70};
      break;
    }
    case Family::Specials:
      operands = {special(), coin() ? special() : finite(-1), static_cast<int>(below(41)) - 20};
      break;
    case Family::Extremes:
      operands = extremes(operation);
      break;
    case Family::Singles:
      operands = singles(operation);
      break;
  }
  // The conversions into the format take their source from the bits of a
  // (a single from the low 32): any bits, or the special patterns.
  if (operation == Operation::FromFloat || operation == Operation::FromDouble ||
      operation == Operation::FromInteger) {
    static constexpr std::array<std::uint64_t, 10> SinglePatterns = {
        0x00000000, 0x80000000, 0x00000001, 0x007fffff, 0x00800000,
        0x7f7fffff, 0x7f800000, 0x7fc00000, 0x7f800001, 0xffbfffff,
    };
    static constexpr std::array<std::uint64_t, 10> DoublePatterns = {
        0x0000000000000000, 0x8000000000000000, 0x0000000000000001, 0x000fffffffffffff,
        0x0010000000000000, 0x7fefffffffffffff, 0x7ff0000000000000, 0x7ff8000000000000,
        0x7ff0000000000001, 0xfff7ffffffffffff,
    };
    std::uint64_t source = bits() >> below(64);
    if (coin()) source = 0 - source;
    if (family == Family::Random) source = bits();
    if (family == Family::Specials) {
      source = operation == Operation::FromFloat ? SinglePatterns[below(SinglePatterns.size())]
                                                 : DoublePatterns[below(DoublePatterns.size())];
    }
    operands.a = E::fromBits(0, source);
  }
  return operands;
}

bool applies(Operation operation, const Operands& operands) {
  return operation != Operation::ToInteger || isfinite(operands.a);
}

Outcome evaluate(Operation operation, const Operands& operands) {
  return evaluateAs(operation, operands, operands.a, operands.b, of);
}

std::uint64_t addToDigest(std::uint64_t digest, Operation operation, const Outcome& outcome) {
  const auto mix = [&digest](std::uint64_t word) {
    for (int byte = 0; byte < 8; ++byte) {
      digest ^= (word >> (8 * byte)) & 0xff;
      digest *= 0x100000001b3;
    }
  };
  mix(static_cast<std::uint64_t>(operation));
  mix(outcome.first);
  mix(outcome.second);
  mix(outcome.third);
  return digest;
}

std::string describe(Extended80 value) {
  char text[48];
  std::snprintf(text, sizeof text, "%04x:%016llx", value.signAndExponent(),
                static_cast<unsigned long long>(value.significand()));
  return text;
}

std::string describe(const Outcome& outcome) {
  char text[80];
  std::snprintf(text, sizeof text, "%016llx %016llx %016llx",
                static_cast<unsigned long long>(outcome.first),
                static_cast<unsigned long long>(outcome.second),
                static_cast<unsigned long long>(outcome.third));
  return text;
}

}  // namespace rocof::testing
