#include "screen/number_text.h"

#include <cmath>

#include "common/run_time_error.h"

namespace rocof {

// Whole numbers only for now.
DecimalForm toDecimalForm(Wide value) {
  if (!std::isfinite(value)) raiseError(ErrorCode::Overflow);
  DecimalForm form;
  if (value == 0) return form;
  form.negative = value < 0;
  const Wide magnitude = std::fabs(value);
  form.digits = std::to_string(static_cast<unsigned long long>(magnitude));
  return form;
}

Text makeNumberText(Wide value) {
  const DecimalForm form = toDecimalForm(value);
  return (form.negative ? "-" : " ") + form.digits;
}

}  // namespace rocof
