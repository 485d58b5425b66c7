#include "publish/cursor_cadence.h"

namespace rocof {

bool CursorCadence::due(SteadyTime now, bool atEnd) {
  if (!moved_) return false;
  if (!atEnd && written_ && now - *written_ < Every) return false;
  written_ = now;
  moved_ = false;
  return true;
}

}  // namespace rocof
