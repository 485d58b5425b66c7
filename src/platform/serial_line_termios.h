#pragma once

#include <termios.h>

#include "link/line_settings.h"
#include "link/serial_device.h"

namespace rocof {

// Programs a terminal device as the line: raw, but with framing errors and
// breaks marked in the data (see MarkParser), the speed and framing of the
// settings, the receiver on, the modem status lines ignored for reading,
// VMIN 1 and VTIME 0; then asserts DTR, and RTS unless the settings turn it
// off. Gives the settings as the driver took them.
termios programLine(int fd, const LineSettings& settings);

// Sets how many characters end a wait for input (VMIN), nothing else: the
// line discipline keeps what it holds, and serial drivers leave the
// hardware alone when speed and framing stay the same. False when the
// driver refused.
[[nodiscard]] bool setReadyCount(int fd, termios& programmed, int count);

// DTR and RTS on (RTS only when `rts`), or both off. A device without modem
// control lines (a pseudo-terminal) refuses; that is fine.
void setModemOutputs(int fd, bool on, bool rts);

// The handshake lines now; all asserted on a device that has no modem
// status lines at all (a pseudo-terminal).
ModemLines modemLinesOf(int fd);

}  // namespace rocof
