#include "control/recorder.h"

namespace rocof {

Recorder& Recorder::none() {
  static Recorder silent;
  return silent;
}

}  // namespace rocof
