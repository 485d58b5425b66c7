#include "common/run_time_error.h"

namespace rocof {

void raiseError(int code) {
  throw RunTimeError{code};
}

}  // namespace rocof
