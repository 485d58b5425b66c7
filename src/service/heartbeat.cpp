#include "service/heartbeat.h"

namespace rocof {

Heartbeat& Heartbeat::none() {
  static Heartbeat silent;
  return silent;
}

}  // namespace rocof
