#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "link/line_settings.h"
#include "link/receive_tap.h"
#include "link/serial_device.h"
#include "netport/network_port.h"
#include "netport/outbox.h"

namespace rocof {

class ReceiveQueue;

// How the bytes of a connection to a serial device server carry the line:
// which of them are the line's characters, what the server says of its line
// and modem lines, and what the viewer has to send it. Fed from one thread
// at a time; modemLines() may be asked from any thread.
class LineProtocol {
 public:
  virtual ~LineProtocol() = default;

  // A new connection: forgets the last one and queues in the outbox what
  // asks the server for these line settings.
  virtual void begin(const LineSettings& settings) = 0;
  // Bytes as the server sent them, in any pieces: stores the line's
  // characters in the queue under its rules and marks the line errors the
  // server reports. False when the stream can no longer be understood and
  // the connection has to be made anew.
  [[nodiscard]] virtual bool receive(const std::uint8_t* bytes, std::size_t count,
                                     ReceiveQueue& queue) = 0;
  // The handshake lines as the server last reported them.
  virtual ModemLines modemLines() const = 0;
  // Protocol commands that were malformed, or cut at their bound, and so
  // taken as noise.
  [[nodiscard]] virtual int noise() const { return 0; }

  Outbox& outbox() { return outbox_; }
  // Sees the line's characters and line errors as they are stored, for a
  // capture; none by default.
  void setReceiveTap(ReceiveTap* tap) { tap_ = tap; }

 protected:
  Outbox outbox_;
  ReceiveTap* tap_ = nullptr;
};

// The protocol a network port's URL names.
[[nodiscard]] std::unique_ptr<LineProtocol> makeLineProtocol(const NetworkPort& port);

}  // namespace rocof
