#pragma once

#include "common/run_time_error.h"

namespace rocof::testing {

// The code a step raised, or 0 when it returned normally.
template <typename Step>
int raisedCode(Step&& step) {
  try {
    step();
  } catch (const RunTimeError& failure) {
    return failure.code;
  }
  return 0;
}

}  // namespace rocof::testing
