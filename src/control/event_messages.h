#pragma once

#include "common/text.h"
#include "control/recorder.h"
#include "journal/journal_rows.h"

namespace rocof {

// The words of the events that every record of the run shares: the
// journal's rows, the lines on standard error, the system journal's entries.

// "rocof-viewer 0.1.0 listening on /dev/ttyUSB0 as site-x1"; without a
// relay id, the message ends with the port.
[[nodiscard]] Text startMessage(const Text& version, const Text& port, const Text& relayId = {});
// The message as the trip log lists it, without the blanks that a
// vector-shift message carries to cover a longer one on the screen.
[[nodiscard]] Text tripMessage(const TripRecord& trip);
EventKind tripEventKind(const TripRecord& trip);
// "serial device /dev/ttyUSB0 went away", "... is back".
[[nodiscard]] Text portLostMessage(const Text& port);
[[nodiscard]] Text portBackMessage(const Text& port);
// One poll cycle restarted for a line error (DeviceIoError) or a lost
// character (QueueOverflow): its event and its words.
EventKind lineRestartEventKind(int code);
[[nodiscard]] Text lineRestartMessage(int code);
// "a report was rejected: error 11, division by zero".
[[nodiscard]] Text rejectedMessage(int code);

}  // namespace rocof
