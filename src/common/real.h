#pragma once

#include <cfloat>

namespace rocof {

static_assert(LDBL_MANT_DIG == 64, "the viewer needs a long double with a 64-bit significand");
static_assert(FLT_MANT_DIG == 24 && FLT_RADIX == 2, "the viewer stores IEEE singles");

// Every numeric variable of the viewer holds a single-precision value.
using Real = float;

// Every expression is evaluated with a 64-bit binary significand, round to
// nearest, ties to even. Operands are widened exactly.
using Wide = long double;

// Rounds an evaluated result once to single precision, as every store does.
// A result beyond the single range raises 6 (overflow); a result that is not
// a number raises 5.
Real storeReal(Wide value);

// Quotient with a 64-bit significand; a zero divisor (also 0/0) raises 11.
Wide divide(Wide dividend, Wide divisor);

}  // namespace rocof
