#pragma once

#include <atomic>
#include <initializer_list>
#include <memory>

#include "netport/line_protocol.h"

struct telnet_t;
union telnet_event_t;

namespace rocof {

// Telnet with the COM port control option (RFC 2217), as a serial device
// server such as ser2net speaks it. At the start of a connection the viewer
// offers and asks for BINARY both ways, SUPPRESS-GO-AHEAD and the COM port
// option; once the server agrees to the option, it asks for the line
// settings, DTR and RTS, and sets the masks of the line-state and
// modem-state notifications. It never waits for the answers (a server whose
// device has no modem lines gives none to the control requests) and never
// sends a data byte.
//
// Received: data bytes are the line's characters (a 255 arrives doubled);
// a line-state notification of a break, framing, parity or overrun error is
// a line error; a modem-state notification gives CTS, DSR and CD. Telnet's
// own buffers are bounded: a subnegotiation longer than the bound is cut,
// counted as noise, and what follows it is taken as data.
class TelnetComPort final : public LineProtocol {
 public:
  // With `ignoreModemLines`, the handshake lines count as asserted whatever
  // the server reports.
  explicit TelnetComPort(bool ignoreModemLines);
  ~TelnetComPort() override;
  TelnetComPort(const TelnetComPort&) = delete;
  TelnetComPort& operator=(const TelnetComPort&) = delete;

  void begin(const LineSettings& settings) override;
  [[nodiscard]] bool receive(const std::uint8_t* bytes, std::size_t count,
                             ReceiveQueue& queue) override;
  ModemLines modemLines() const override;
  [[nodiscard]] int noise() const override { return noise_; }

  // Whether the server has agreed to the COM port option on this connection.
  [[nodiscard]] bool comPortAgreed() const { return requestsSent_; }

 private:
  struct TelnetFree {
    void operator()(telnet_t* telnet) const;
  };

  static void onEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void handle(const telnet_event_t& event);
  void comPortNotification(const std::uint8_t* data, std::size_t size);
  void sendRequests();
  void request(std::uint8_t command, std::initializer_list<std::uint8_t> value);

  const bool ignoreModemLines_;
  std::unique_ptr<telnet_t, TelnetFree> telnet_;
  LineSettings settings_;
  ReceiveQueue* queue_ = nullptr;  // while bytes are being received
  TapChunk* chunk_ = nullptr;      // the same time: the tap's characters
  bool requestsSent_ = false;
  bool broken_ = false;
  int noise_ = 0;
  // The last modem-state notification, or -1 before the first.
  std::atomic<int> modemState_{-1};
};

}  // namespace rocof
