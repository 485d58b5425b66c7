#pragma once

#include <string>
#include <utility>

#include "service/event_notice.h"

namespace rocof::testing {

// A notice of the given kind and message, at 2026-12-22T18:11:53.318Z on
// /dev/ttyUSB0; the test sets the rest.
inline EventNotice eventNotice(EventKind kind, std::string message) {
  EventNotice notice;
  notice.kind = kind;
  notice.unixMs = 1797963113318;
  notice.message = std::move(message);
  notice.port = "/dev/ttyUSB0";
  return notice;
}

}  // namespace rocof::testing
