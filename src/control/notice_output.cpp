#include "control/notice_output.h"

namespace rocof {

void NoticeOutput::event(const RunEvent& event) {
  switch (event.type) {
    case RunEvent::Type::PortOpened:
      return;
    case RunEvent::Type::LineRestarted:
    case RunEvent::Type::ReportRejected:
      if (!event.firstOfBurst) return;
      break;
    default:
      break;
  }
  EventNotice notice;
  notice.kind = event.kind;
  notice.unixMs = event.unixMs;
  notice.message = event.message;
  if (event.trip) {
    notice.value = event.trip->value;
    notice.frequency = event.trip->frequency;
  }
  notice.port = event.port;
  if (event.seqFromJournal) notice.seq = event.seq;
  notice.clockSynchronized = event.clockSynchronized;
  notice.failed = event.failed;
  output_.post(notice);
}

}  // namespace rocof
