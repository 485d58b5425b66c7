#pragma once

#include <cfloat>

#include "common/extended80.h"
#include "support/extended80_cases.h"

// Where long double is the x87 extended format (x86-64), the processor
// itself is the reference for the portable type.
#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && (defined(__x86_64__) || defined(__i386__))
#define ROCOF_HAS_X87 1
#else
#define ROCOF_HAS_X87 0
#endif

namespace rocof::testing {

#if ROCOF_HAS_X87
long double toX87(Extended80 value);
Extended80 fromX87(long double value);

// The outcome of the same operation on the x87.
Outcome evaluateOnX87(Operation operation, const Operands& operands);
#endif

}  // namespace rocof::testing
