#pragma once

#include "netport/line_protocol.h"

namespace rocof {

// A raw TCP stream: every byte is a character of the line, nothing is ever
// sent, and there are no modem lines, which counts as their being asserted.
class RawTcp final : public LineProtocol {
 public:
  void begin(const LineSettings&) override {}
  [[nodiscard]] bool receive(const std::uint8_t* bytes, std::size_t count,
                             ReceiveQueue& queue) override;
  ModemLines modemLines() const override { return ModemLines{true, true, true}; }
};

}  // namespace rocof
