#include "numbers/power_of_ten.h"

#include <array>

namespace rocof {
namespace {

// The nineteen powers of ten that a double holds exactly.
constexpr double ExactPowers[19] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                    1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

// log2(10) rounded to a 64-bit significand.
constexpr Wide Log2Of10 = wideScaled(0xd49a784bcd1b8afe, -62);

// ln(2) as the sum of two values with 64-bit significands (about 128 bits).
constexpr Wide Ln2High = wideScaled(0xb17217f7d1cf79ac, -64);
constexpr Wide Ln2Low = -wideScaled(0xd871319ff0342543, -130);

// A number held as the unevaluated sum hi + lo with |lo| at most half an ulp
// of hi: about 128 significant bits, enough to round 2^f correctly to 64.
struct Pair {
  Wide hi;
  Wide lo;
};

Pair twoSum(Wide a, Wide b) {
  const Wide sum = a + b;
  const Wide bPart = sum - a;
  const Wide aPart = sum - bPart;
  return {sum, (a - aPart) + (b - bPart)};
}

// Needs |a| >= |b| (or a == 0).
Pair quickTwoSum(Wide a, Wide b) {
  const Wide sum = a + b;
  return {sum, b - (sum - a)};
}

// Splits a 64-bit significand into two halves of 32 bits each.
Pair split(Wide a) {
  constexpr Wide Splitter = wideScaled(0x100000001, 0);  // 2^32 + 1
  const Wide scaled = Splitter * a;
  const Wide high = scaled - (scaled - a);
  return {high, a - high};
}

// The exact product a x b as a pair.
Pair twoProduct(Wide a, Wide b) {
  const Wide product = a * b;
  const Pair x = split(a);
  const Pair y = split(b);
  const Wide error = (((x.hi * y.hi - product) + x.hi * y.lo) + x.lo * y.hi) + x.lo * y.lo;
  return {product, error};
}

Pair add(Pair a, Pair b) {
  Pair high = twoSum(a.hi, b.hi);
  const Pair low = twoSum(a.lo, b.lo);
  high.lo += low.hi;
  high = quickTwoSum(high.hi, high.lo);
  high.lo += low.lo;
  return quickTwoSum(high.hi, high.lo);
}

Pair multiply(Pair a, Pair b) {
  Pair product = twoProduct(a.hi, b.hi);
  product.lo += a.hi * b.lo + a.lo * b.hi;
  return quickTwoSum(product.hi, product.lo);
}

Pair divide(Pair a, Wide divisor) {
  const Wide first = a.hi / divisor;
  const Pair back = twoProduct(first, divisor);
  const Wide rest = ((a.hi - back.hi) - back.lo) + a.lo;
  return quickTwoSum(first, rest / divisor);
}

constexpr int SeriesTerms = 13;

// 1/n! for n = 0 to SeriesTerms, each as a pair.
const std::array<Pair, SeriesTerms + 1>& inverseFactorials() {
  static const std::array<Pair, SeriesTerms + 1> table = [] {
    std::array<Pair, SeriesTerms + 1> result{};
    result[0] = Pair{1, 0};
    for (int n = 1; n <= SeriesTerms; ++n) result[n] = divide(result[n - 1], static_cast<Wide>(n));
    return result;
  }();
  return table;
}

}  // namespace

Wide exp2Fraction(Wide fraction) {
  if (fraction == 0) return 1;
  // t = fraction x ln(2); e^r - 1 at r = t / 2^6 from its Taylor series, then
  // six doublings of the argument: e^(2r) - 1 = 2u + u^2 with u = e^r - 1.
  Pair t = twoProduct(fraction, Ln2High);
  t.lo += fraction * Ln2Low;
  t = quickTwoSum(t.hi, t.lo);
  constexpr int Doublings = 6;
  constexpr Wide Scale = wideScaled(1, -6);
  const Pair r{t.hi * Scale, t.lo * Scale};
  // e^r - 1 = r (1/1! + r (1/2! + r (1/3! + ... + r / 13!))); |r| < 0.0109, so
  // the first term left out is below 2^-127.
  const auto& inverse = inverseFactorials();
  Pair series = inverse[SeriesTerms];
  for (int n = SeriesTerms - 1; n >= 1; --n) series = add(inverse[n], multiply(series, r));
  Pair u = multiply(r, series);
  for (int i = 0; i < Doublings; ++i) u = add(Pair{2 * u.hi, 2 * u.lo}, multiply(u, u));
  const Pair power = add(Pair{1, 0}, u);
  return power.hi + power.lo;
}

BinaryPower powerOfTen(int k) {
  int exponent = 0;
  if (k >= 0 && k <= 18) {
    const Wide fraction = frexp(static_cast<Wide>(ExactPowers[k]), &exponent);
    return {2 * fraction, exponent - 1};
  }
  const Wide z = static_cast<Wide>(k) * Log2Of10;
  const Wide whole = floor(z);
  Wide significand = exp2Fraction(z - whole);
  int binaryExponent = static_cast<int>(whole);
  if (significand >= 2) {
    significand /= 2;
    ++binaryExponent;
  }
  return {significand, binaryExponent};
}

}  // namespace rocof
