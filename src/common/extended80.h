#pragma once

#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace rocof {

// A binary floating-point number in the x87 extended format: a sign, a 15-bit
// exponent (bias 16383) and a 64-bit significand with an explicit integer
// bit. Every operation rounds its exact result once to the nearest value of
// the format, ties to even, with subnormal results and overflow to infinity,
// in integer code alone, so that it gives the same bits on every processor.
// Results equal the x87's bit for bit, not-a-number results included: an
// invalid operation gives the negative quiet NaN with significand
// 0xC000000000000000, and a NaN operand is passed on quieted (a quiet one
// before a signalling one, then the larger significand, then the positive
// sign).
//
// Values are always in the canonical encodings: a zero exponent field holds
// zero or a subnormal (integer bit clear), any other field has the integer
// bit set.
class Extended80 {
 public:
  static constexpr int Bias = 16383;
  static constexpr int MinExponent = 1 - Bias;  // of the smallest normal
  static constexpr int MaxExponent = Bias;      // of the largest finite value
  static constexpr std::uint16_t SignBit = 0x8000;
  static constexpr std::uint16_t ExponentMask = 0x7fff;
  static constexpr std::uint64_t IntegerBit = std::uint64_t{1} << 63;
  static constexpr std::uint64_t QuietBit = std::uint64_t{1} << 62;

  constexpr Extended80() = default;  // +0

  // Exact conversions.
  constexpr Extended80(float value);   // NOLINT(google-explicit-constructor)
  constexpr Extended80(double value);  // NOLINT(google-explicit-constructor)
  template <std::integral Integer>
  requires(sizeof(Integer) <= sizeof(std::uint64_t)) constexpr Extended80(
      Integer value)  // NOLINT(google-explicit-constructor)
      : Extended80(fromInteger(isNegativeInteger(value), magnitudeOf(value), 0)) {}

  // The value with this encoding: sign and exponent field, significand.
  static constexpr Extended80 fromBits(std::uint16_t signAndExponent, std::uint64_t significand) {
    Extended80 value;
    value.signAndExponent_ = signAndExponent;
    value.significand_ = significand;
    return value;
  }
  constexpr std::uint16_t signAndExponent() const { return signAndExponent_; }
  [[nodiscard]] constexpr std::uint64_t significand() const { return significand_; }

  // significand x 2^power, rounded to the format (exact whenever the value
  // has a 64-bit significand within the exponent range).
  static constexpr Extended80 scaled(std::uint64_t significand, int power) {
    return fromInteger(false, significand, power);
  }

  // Rounded once to the nearest single or double, ties to even, subnormals
  // and overflow to infinity included; a NaN keeps its sign and the leading
  // bits of its payload, quieted.
  explicit operator float() const;
  explicit operator double() const;

  // Truncation toward zero. A value beyond the integer type's range gives its
  // nearest limit, a NaN gives 0.
  template <std::integral Integer>
  explicit constexpr operator Integer() const;

  friend Extended80 operator+(Extended80 a, Extended80 b);
  friend Extended80 operator-(Extended80 a, Extended80 b);
  friend Extended80 operator*(Extended80 a, Extended80 b);
  friend Extended80 operator/(Extended80 a, Extended80 b);
  friend constexpr Extended80 operator-(Extended80 a) {
    return fromBits(static_cast<std::uint16_t>(a.signAndExponent_ ^ SignBit), a.significand_);
  }
  friend constexpr Extended80 operator+(Extended80 a) { return a; }
  Extended80& operator+=(Extended80 b) { return *this = *this + b; }
  Extended80& operator-=(Extended80 b) { return *this = *this - b; }
  Extended80& operator*=(Extended80 b) { return *this = *this * b; }
  Extended80& operator/=(Extended80 b) { return *this = *this / b; }

  // IEEE comparisons: a NaN is unordered with everything, itself included;
  // the two zeros are equal.
  friend constexpr bool operator==(Extended80 a, Extended80 b) {
    return a <=> b == std::partial_ordering::equivalent;
  }
  friend constexpr std::partial_ordering operator<=>(Extended80 a, Extended80 b);

  [[nodiscard]] constexpr bool isNaN() const {
    return exponentField() == ExponentMask && fraction() != 0;
  }
  [[nodiscard]] constexpr bool isInfinite() const {
    return exponentField() == ExponentMask && fraction() == 0;
  }
  [[nodiscard]] constexpr bool isZero() const { return exponentField() == 0 && significand_ == 0; }
  [[nodiscard]] constexpr bool isNegative() const { return (signAndExponent_ & SignBit) != 0; }

 private:
  __extension__ using Wide128 = unsigned __int128;

  [[nodiscard]] constexpr int exponentField() const { return signAndExponent_ & ExponentMask; }
  [[nodiscard]] constexpr std::uint64_t fraction() const { return significand_ & ~IntegerBit; }

  template <std::integral Integer>
  [[nodiscard]] static constexpr bool isNegativeInteger(Integer value) {
    if constexpr (std::is_signed_v<Integer>) {
      return value < 0;
    } else {
      return false;
    }
  }
  template <std::integral Integer>
  [[nodiscard]] static constexpr std::uint64_t magnitudeOf(Integer value) {
    if constexpr (std::is_signed_v<Integer>) {
      const auto wide = static_cast<std::int64_t>(value);
      return wide < 0 ? 0 - static_cast<std::uint64_t>(wide) : static_cast<std::uint64_t>(wide);
    } else {
      return static_cast<std::uint64_t>(value);
    }
  }

  // magnitude x 2^power with the given sign, rounded.
  static constexpr Extended80 fromInteger(bool negative, std::uint64_t magnitude, int power);

  // Rounds m x 2^(exponent - 127), where bit 127 of m is set and bit 0 also
  // stands for any bits below it (sticky), to the format.
  static constexpr Extended80 round(bool negative, int exponent, Wide128 m);

  // The same NaN, quieted.
  constexpr Extended80 quieted() const {
    return fromBits(signAndExponent_, significand_ | QuietBit);
  }

  friend class Extended80Arithmetic;
  friend Extended80 frexp(Extended80 value, int* exponent);
  friend Extended80 ldexp(Extended80 value, int power);
  friend Extended80 rint(Extended80 value);
  friend Extended80 floor(Extended80 value);

  std::uint64_t significand_ = 0;
  std::uint16_t signAndExponent_ = 0;
};

// The exact helpers of the C library, with the same results: the magnitude,
// the split into a fraction in [0.5, 1) and a power of two, the product with
// a power of two (rounded when it falls below the normal range), the nearest
// whole number (ties to even), the whole number below, and the class tests.
constexpr Extended80 fabs(Extended80 value) {
  return Extended80::fromBits(
      static_cast<std::uint16_t>(value.signAndExponent() & Extended80::ExponentMask),
      value.significand());
}
Extended80 frexp(Extended80 value, int* exponent);
Extended80 ldexp(Extended80 value, int power);
Extended80 rint(Extended80 value);
Extended80 floor(Extended80 value);
[[nodiscard]] constexpr bool isnan(Extended80 value) {
  return value.isNaN();
}
[[nodiscard]] constexpr bool isinf(Extended80 value) {
  return value.isInfinite();
}
[[nodiscard]] constexpr bool isfinite(Extended80 value) {
  return (value.signAndExponent() & Extended80::ExponentMask) != Extended80::ExponentMask;
}
[[nodiscard]] constexpr bool signbit(Extended80 value) {
  return value.isNegative();
}

// ---------------------------------------------------------------------------

constexpr Extended80 Extended80::round(bool negative, int exponent, Wide128 m) {
  if (exponent < MinExponent) {
    // Below the normal range: the significand loses bits at the bottom and
    // the result is subnormal (or the smallest normal, when it rounds up).
    const int shift = MinExponent - exponent;
    if (shift >= 128) {
      m = 1;
    } else {
      const bool lost = (m & ((Wide128{1} << shift) - 1)) != 0;
      m = (m >> shift) | (lost ? 1 : 0);
    }
    exponent = MinExponent;
  }
  auto high = static_cast<std::uint64_t>(m >> 64);
  const auto low = static_cast<std::uint64_t>(m);
  constexpr std::uint64_t Half = std::uint64_t{1} << 63;
  if (low > Half || (low == Half && (high & 1) != 0)) {
    ++high;
    if (high == 0) {
      high = IntegerBit;
      ++exponent;
    }
  }
  const std::uint16_t sign = negative ? SignBit : 0;
  if ((high & IntegerBit) == 0) return fromBits(sign, high);  // subnormal or zero
  if (exponent > MaxExponent)
    return fromBits(static_cast<std::uint16_t>(sign | ExponentMask), IntegerBit);
  return fromBits(static_cast<std::uint16_t>(sign | (exponent + Bias)), high);
}

constexpr Extended80 Extended80::fromInteger(bool negative, std::uint64_t magnitude, int power) {
  if (magnitude == 0) return fromBits(negative ? SignBit : 0, 0);
  const int shift = std::countl_zero(magnitude);
  return round(negative, 63 - shift + power, Wide128{magnitude << shift} << 64);
}

constexpr Extended80::Extended80(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const bool negative = (bits >> 31) != 0;
  const auto field = static_cast<int>((bits >> 23) & 0xff);
  const std::uint32_t fraction = bits & 0x7fffff;
  if (field == 0xff) {
    const std::uint64_t payload = fraction == 0 ? 0 : QuietBit | std::uint64_t{fraction} << 40;
    *this = fromBits(negative ? 0xffff : 0x7fff, IntegerBit | payload);
  } else if (field == 0) {
    *this = fromInteger(negative, fraction, -149);
  } else {
    *this = fromInteger(negative, fraction | 0x800000, field - 150);
  }
}

constexpr Extended80::Extended80(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const auto field = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t fraction = bits & 0xfffffffffffff;
  if (field == 0x7ff) {
    const std::uint64_t payload = fraction == 0 ? 0 : QuietBit | fraction << 11;
    *this = fromBits(negative ? 0xffff : 0x7fff, IntegerBit | payload);
  } else if (field == 0) {
    *this = fromInteger(negative, fraction, -1074);
  } else {
    *this = fromInteger(negative, fraction | (std::uint64_t{1} << 52), field - 1075);
  }
}

template <std::integral Integer>
constexpr Extended80::operator Integer() const {
  if (isNaN()) return 0;
  using Limits = std::numeric_limits<Integer>;
  const int exponent = exponentField() - Bias;
  if (exponent < 0) return 0;
  if (exponent >= 64) return isNegative() ? Limits::min() : Limits::max();
  const std::uint64_t magnitude = significand_ >> (63 - exponent);
  if (isNegative()) {
    if constexpr (std::is_signed_v<Integer>) {
      const std::uint64_t lowest = 0 - static_cast<std::uint64_t>(std::int64_t{Limits::min()});
      if (magnitude >= lowest) return Limits::min();
      return static_cast<Integer>(-static_cast<std::int64_t>(magnitude));
    } else {
      return 0;
    }
  }
  if (magnitude > static_cast<std::uint64_t>(Limits::max())) return Limits::max();
  return static_cast<Integer>(magnitude);
}

constexpr std::partial_ordering operator<=>(Extended80 a, Extended80 b) {
  if (a.isNaN() || b.isNaN()) return std::partial_ordering::unordered;
  if (a.isZero() && b.isZero()) return std::partial_ordering::equivalent;
  if (a.isNegative() != b.isNegative()) {
    return a.isNegative() ? std::partial_ordering::less : std::partial_ordering::greater;
  }
  // The canonical encodings order like their magnitudes.
  const auto magnitude = [](Extended80 x) {
    return Extended80::Wide128{static_cast<std::uint64_t>(x.exponentField())} << 64 |
           x.significand_;
  };
  const std::partial_ordering order = magnitude(a) <=> magnitude(b);
  return a.isNegative() ? 0 <=> order : order;
}

}  // namespace rocof

// The format's limits, as for the x87's long double.
template <>
class std::numeric_limits<rocof::Extended80> {
  using T = rocof::Extended80;

 public:
  static constexpr bool is_specialized = true;
  static constexpr bool is_signed = true;
  static constexpr bool is_integer = false;
  static constexpr bool is_exact = false;
  static constexpr bool has_infinity = true;
  static constexpr bool has_quiet_NaN = true;
  static constexpr bool has_signaling_NaN = true;
  static constexpr bool is_iec559 = true;
  static constexpr bool is_bounded = true;
  static constexpr bool is_modulo = false;
  static constexpr int digits = 64;
  static constexpr int digits10 = 18;
  static constexpr int max_digits10 = 21;
  static constexpr int radix = 2;
  static constexpr int min_exponent = -16381;
  static constexpr int min_exponent10 = -4931;
  static constexpr int max_exponent = 16384;
  static constexpr int max_exponent10 = 4932;
  static constexpr std::float_round_style round_style = std::round_to_nearest;

  static constexpr T min() noexcept { return T::fromBits(1, T::IntegerBit); }
  static constexpr T max() noexcept { return T::fromBits(0x7ffe, ~std::uint64_t{0}); }
  static constexpr T lowest() noexcept { return T::fromBits(0xfffe, ~std::uint64_t{0}); }
  static constexpr T epsilon() noexcept { return T::fromBits(T::Bias - 63, T::IntegerBit); }
  static constexpr T round_error() noexcept { return T::fromBits(T::Bias - 1, T::IntegerBit); }
  static constexpr T infinity() noexcept { return T::fromBits(0x7fff, T::IntegerBit); }
  static constexpr T quiet_NaN() noexcept {
    return T::fromBits(0x7fff, T::IntegerBit | T::QuietBit);
  }
  static constexpr T signaling_NaN() noexcept {
    return T::fromBits(0x7fff, T::IntegerBit | T::QuietBit >> 1);
  }
  static constexpr T denorm_min() noexcept { return T::fromBits(0, 1); }
};
