#include "common/real.h"

#include <cmath>

#include "common/run_time_error.h"

namespace rocof {

Real storeReal(Wide value) {
  if (isnan(value)) raiseError(ErrorCode::InvalidOperation);
  const auto stored = static_cast<Real>(value);
  if (std::isinf(stored)) raiseError(ErrorCode::Overflow);
  return stored;
}

Wide divide(Wide dividend, Wide divisor) {
  if (divisor == 0) raiseError(ErrorCode::DivisionByZero);
  return dividend / divisor;
}

}  // namespace rocof
