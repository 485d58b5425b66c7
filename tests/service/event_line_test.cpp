// The plain line of an event on standard error, and the escaping that keeps
// it one line whatever a name holds.

#include "service/event_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/event_notices.h"

namespace rocof {
namespace {

using testing::eventNotice;

TEST(EscapedText, WritesWhatWouldBreakALineVisibly) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  const std::vector<Case> cases = {
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"", ""},
      {"two\nlines", "two\\nlines"},
      {"ends with CR LF\r\n", "ends with CR LF\\r\\n"},
      {"a\ttab", "a\\ttab"},
      {"back\\slash", "back\\\\slash"},
      {"READY=1\nSTOPPING=1", "READY=1\\nSTOPPING=1"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\x1b[2J escape and \x7f delete", "\\x1b[2J escape and \\x7f delete"},
      {"Gr\xc3\xbc\xc3\x9f"
       "e UTF-8 stays",
       "Gr\xc3\xbc\xc3\x9f"
       "e UTF-8 stays"},
  };
  for (const Case& c : cases) EXPECT_EQ(escapedText(c.text), c.escaped) << c.escaped;
}

TEST(EventLine, StampsEachEventInUtcWithItsNameAndMessage) {
  EventNotice vector =
      eventNotice(EventKind::VectorTrip, "Vector Trip of  10.10 Degrees at 18:11:53 on 12-22-2026");
  vector.value = 10.097242f;
  vector.frequency = 49.99625f;
  vector.seq = 2;
  EventNotice rocof = eventNotice(EventKind::RocofTrip,
                                  "R.O.C.O.F. Trip of 0.80 Hz/second at 18:11:58 on 12-22-2026");
  rocof.value = 0.8f;
  rocof.frequency = 49.750008f;
  rocof.clockSynchronized = false;
  EventNotice failure =
      eventNotice(EventKind::End, "ended by error 68: cannot open serial device /dev/ttyUSB0");
  failure.failed = true;

  struct Case {
    EventNotice notice;
    std::string line;
  };
  const std::vector<Case> cases = {
      {eventNotice(EventKind::Start, "rocof-viewer 0.1.0 listening on /dev/ttyUSB0"),
       "2026-12-22T18:11:53.318Z start: rocof-viewer 0.1.0 listening on /dev/ttyUSB0"},
      {vector,
       "2026-12-22T18:11:53.318Z vector-trip: Vector Trip of  10.10 Degrees at 18:11:53 on "
       "12-22-2026, frequency 49.99625 Hz"},
      {rocof,
       "2026-12-22T18:11:53.318Z rocof-trip: R.O.C.O.F. Trip of 0.80 Hz/second at 18:11:58 on "
       "12-22-2026, frequency 49.750008 Hz"},
      {eventNotice(EventKind::LineError, "a report was lost to a line error"),
       "2026-12-22T18:11:53.318Z line-error: a report was lost to a line error"},
      {eventNotice(EventKind::PortLost, "serial device /dev/ttyUSB0 went away"),
       "2026-12-22T18:11:53.318Z port-lost: serial device /dev/ttyUSB0 went away"},
      {eventNotice(EventKind::PortBack, "serial device /dev/odd\nname is back"),
       "2026-12-22T18:11:53.318Z port-back: serial device /dev/odd\\nname is back"},
      {failure,
       "2026-12-22T18:11:53.318Z end: ended by error 68: cannot open serial device "
       "/dev/ttyUSB0"},
  };
  for (const Case& c : cases) EXPECT_EQ(eventLine(c.notice), c.line);
}

}  // namespace
}  // namespace rocof
