#include "netport/line_protocol.h"

#include "netport/raw_tcp.h"
#include "netport/telnet_com_port.h"

namespace rocof {

std::unique_ptr<LineProtocol> makeLineProtocol(const NetworkPort& port) {
  if (port.protocol == NetworkPort::Protocol::ComPortControl) {
    return std::make_unique<TelnetComPort>(port.ignoreModemLines);
  }
  return std::make_unique<RawTcp>();
}

}  // namespace rocof
