#include "common/extended80.h"

#include <bit>
#include <cstdint>
#include <utility>

namespace rocof {

class Extended80Arithmetic {
 public:
  using Wide128 = Extended80::Wide128;

  // A finite non-zero value as significand x 2^(exponent - 63), with the
  // significand's top bit set (subnormals are normalised).
  struct Parts {
    bool negative;
    int exponent;
    std::uint64_t significand;
  };

  static Parts unpack(Extended80 x) {
    const int field = x.exponentField();
    if (field == 0) {
      const int shift = std::countl_zero(x.significand_);
      return {x.isNegative(), Extended80::MinExponent - shift, x.significand_ << shift};
    }
    return {x.isNegative(), field - Extended80::Bias, x.significand_};
  }

  static Extended80 zero(bool negative) {
    return Extended80::fromBits(negative ? Extended80::SignBit : 0, 0);
  }
  static Extended80 infinity(bool negative) {
    return Extended80::fromBits(negative ? 0xffff : 0x7fff, Extended80::IntegerBit);
  }
  // The result of an invalid operation.
  static Extended80 defaultNaN() {
    return Extended80::fromBits(0xffff, Extended80::IntegerBit | Extended80::QuietBit);
  }
  static Extended80 withSign(Extended80 x, bool negative) {
    return negative == x.isNegative() ? x : -x;
  }

  // The NaN an operation with a NaN operand gives.
  static Extended80 passOnNaN(Extended80 a, Extended80 b) {
    if (a.isNaN() && b.isNaN()) {
      const bool quietA = (a.significand_ & Extended80::QuietBit) != 0;
      const bool quietB = (b.significand_ & Extended80::QuietBit) != 0;
      if (quietA != quietB) return quietA ? a : b;
      if (a.significand_ != b.significand_) {
        return (a.significand_ > b.significand_ ? a : b).quieted();
      }
      return (a.isNegative() ? b : a).quieted();
    }
    return (a.isNaN() ? a : b).quieted();
  }

  static Wide128 shiftRightSticky(Wide128 m, int shift) {
    if (shift == 0) return m;
    if (shift >= 128) return m != 0 ? 1 : 0;
    const bool lost = (m & ((Wide128{1} << shift) - 1)) != 0;
    return (m >> shift) | (lost ? 1 : 0);
  }

  static int leadingZeros(Wide128 m) {
    const auto high = static_cast<std::uint64_t>(m >> 64);
    return high != 0 ? std::countl_zero(high)
                     : 64 + std::countl_zero(static_cast<std::uint64_t>(m));
  }

  static Extended80 add(Extended80 a, Extended80 b, bool subtract) {
    if (a.isNaN() || b.isNaN()) return passOnNaN(a, b);
    const bool negativeB = b.isNegative() != subtract;
    if (a.isInfinite()) {
      if (b.isInfinite() && a.isNegative() != negativeB) return defaultNaN();
      return a;
    }
    if (b.isInfinite()) return infinity(negativeB);
    if (b.isZero()) return a.isZero() ? zero(a.isNegative() && negativeB) : a;
    if (a.isZero()) return withSign(b, negativeB);

    Parts x = unpack(a);
    Parts y = unpack(b);
    y.negative = negativeB;
    if (x.exponent < y.exponent || (x.exponent == y.exponent && x.significand < y.significand)) {
      std::swap(x, y);
    }
    // The larger magnitude's integer bit at bit 126, one bit of headroom for
    // the carry of a sum and 63 bits below for the smaller operand.
    const Wide128 larger = Wide128{x.significand} << 63;
    const Wide128 smaller = shiftRightSticky(Wide128{y.significand} << 63, x.exponent - y.exponent);
    const Wide128 m = x.negative == y.negative ? larger + smaller : larger - smaller;
    if (m == 0) return zero(false);  // exact cancellation gives +0
    const int shift = leadingZeros(m);
    return Extended80::round(x.negative, x.exponent + 1 - shift, m << shift);
  }

  static Extended80 multiply(Extended80 a, Extended80 b) {
    if (a.isNaN() || b.isNaN()) return passOnNaN(a, b);
    const bool negative = a.isNegative() != b.isNegative();
    if (a.isInfinite() || b.isInfinite()) {
      if (a.isZero() || b.isZero()) return defaultNaN();
      return infinity(negative);
    }
    if (a.isZero() || b.isZero()) return zero(negative);
    const Parts x = unpack(a);
    const Parts y = unpack(b);
    Wide128 m = Wide128{x.significand} * y.significand;  // exact, at least 2^126
    const int shift = leadingZeros(m);
    m <<= shift;
    return Extended80::round(negative, x.exponent + y.exponent + 1 - shift, m);
  }

  static Extended80 divide(Extended80 a, Extended80 b) {
    if (a.isNaN() || b.isNaN()) return passOnNaN(a, b);
    const bool negative = a.isNegative() != b.isNegative();
    if (a.isInfinite()) return b.isInfinite() ? defaultNaN() : infinity(negative);
    if (b.isInfinite()) return zero(negative);
    if (b.isZero()) return a.isZero() ? defaultNaN() : infinity(negative);
    if (a.isZero()) return zero(negative);
    const Parts x = unpack(a);
    const Parts y = unpack(b);
    // 2^64 x a / b in two steps of long division: 65 bits and 64 more, the
    // rest only as whether it is zero.
    const Wide128 numerator = Wide128{x.significand} << 64;
    const Wide128 first = numerator / y.significand;
    const Wide128 rest = (numerator % y.significand) << 64;
    const auto second = static_cast<std::uint64_t>(rest / y.significand);
    const bool inexact = (second & 3) != 0 || rest % y.significand != 0;
    Wide128 m = first << 62 | second >> 2 | (inexact ? 1 : 0);
    const int shift = leadingZeros(m);
    m <<= shift;
    return Extended80::round(negative, x.exponent - y.exponent + 1 - shift, m);
  }

  // The nearest value of an IEEE interchange format with `precision`
  // significand bits and `exponentBits` exponent bits, as its bit pattern.
  template <int Precision, int ExponentBits>
  static std::uint64_t toInterchange(Extended80 x) {
    constexpr int FractionBits = Precision - 1;
    constexpr int Bias = (1 << (ExponentBits - 1)) - 1;
    constexpr std::uint64_t AllOnes = (std::uint64_t{1} << ExponentBits) - 1;
    constexpr std::uint64_t Infinity = AllOnes << FractionBits;
    const std::uint64_t sign =
        x.isNegative() ? std::uint64_t{1} << (FractionBits + ExponentBits) : 0;
    if (x.isNaN()) {
      const std::uint64_t payload = (x.significand_ << 1) >> (64 - FractionBits);
      return sign | Infinity | std::uint64_t{1} << (FractionBits - 1) | payload;
    }
    if (x.isInfinite()) return sign | Infinity;
    if (x.isZero()) return sign;
    const Parts parts = unpack(x);
    int drop = 64 - Precision;
    if (parts.exponent < 1 - Bias) drop += 1 - Bias - parts.exponent;  // subnormal
    if (drop > 64) return sign;                                        // below half the smallest
    const Wide128 full = parts.significand;
    auto kept = static_cast<std::uint64_t>(full >> drop);
    const Wide128 dropped = full & ((Wide128{1} << drop) - 1);
    const Wide128 half = Wide128{1} << (drop - 1);
    if (dropped > half || (dropped == half && (kept & 1) != 0)) ++kept;
    if (parts.exponent < 1 - Bias) return sign | kept;  // a carry makes it the smallest normal
    if (parts.exponent > Bias) return sign | Infinity;
    // A carry out of the significand moves into the exponent field, up to
    // infinity.
    const auto field = static_cast<std::uint64_t>(parts.exponent + Bias);
    return sign | ((field << FractionBits) + kept - (std::uint64_t{1} << FractionBits));
  }

  static Extended80 frexp(Extended80 value, int* exponent) {
    *exponent = 0;
    if (value.isNaN()) return value.quieted();
    if (value.isInfinite() || value.isZero()) return value;
    const Parts parts = unpack(value);
    *exponent = parts.exponent + 1;
    const int sign = parts.negative ? Extended80::SignBit : 0;
    return Extended80::fromBits(static_cast<std::uint16_t>(sign | (Extended80::Bias - 1)),
                                parts.significand);
  }

  static Extended80 ldexp(Extended80 value, int power) {
    if (value.isNaN()) return value.quieted();
    if (value.isInfinite() || value.isZero()) return value;
    // Far enough beyond either end of the range to overflow or vanish.
    constexpr int Reach = 1 << 16;
    if (power > Reach) power = Reach;
    if (power < -Reach) power = -Reach;
    const Parts parts = unpack(value);
    return Extended80::round(parts.negative, parts.exponent + power,
                             Wide128{parts.significand} << 64);
  }

  enum class Whole { Nearest, Below };

  static Extended80 toWhole(Extended80 value, Whole direction) {
    if (value.isNaN()) return value.quieted();
    if (value.isInfinite() || value.isZero()) return value;
    const Parts parts = unpack(value);
    if (parts.exponent >= 63) return value;  // no fraction bits
    // The bits below the units position; below 1/2 all of them, with a half
    // that no significand reaches.
    const int drop = parts.exponent < -1 ? 65 : 63 - parts.exponent;
    const Wide128 full = parts.significand;
    auto whole = static_cast<std::uint64_t>(full >> drop);
    const Wide128 fraction = full & ((Wide128{1} << drop) - 1);
    if (direction == Whole::Nearest) {
      const Wide128 half = Wide128{1} << (drop - 1);
      if (fraction > half || (fraction == half && (whole & 1) != 0)) ++whole;
    } else if (parts.negative && fraction != 0) {
      ++whole;
    }
    return Extended80::fromInteger(parts.negative, whole, 0);
  }
};

Extended80 operator+(Extended80 a, Extended80 b) {
  return Extended80Arithmetic::add(a, b, false);
}
Extended80 operator-(Extended80 a, Extended80 b) {
  return Extended80Arithmetic::add(a, b, true);
}
Extended80 operator*(Extended80 a, Extended80 b) {
  return Extended80Arithmetic::multiply(a, b);
}
Extended80 operator/(Extended80 a, Extended80 b) {
  return Extended80Arithmetic::divide(a, b);
}

Extended80::operator float() const {
  return std::bit_cast<float>(
      static_cast<std::uint32_t>(Extended80Arithmetic::toInterchange<24, 8>(*this)));
}
Extended80::operator double() const {
  return std::bit_cast<double>(Extended80Arithmetic::toInterchange<53, 11>(*this));
}

Extended80 frexp(Extended80 value, int* exponent) {
  return Extended80Arithmetic::frexp(value, exponent);
}
Extended80 ldexp(Extended80 value, int power) {
  return Extended80Arithmetic::ldexp(value, power);
}
Extended80 rint(Extended80 value) {
  return Extended80Arithmetic::toWhole(value, Extended80Arithmetic::Whole::Nearest);
}
Extended80 floor(Extended80 value) {
  return Extended80Arithmetic::toWhole(value, Extended80Arithmetic::Whole::Below);
}

}  // namespace rocof
