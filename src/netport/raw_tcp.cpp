#include "netport/raw_tcp.h"

#include "link/receive_queue.h"

namespace rocof {

bool RawTcp::receive(const std::uint8_t* bytes, std::size_t count, ReceiveQueue& queue) {
  for (std::size_t i = 0; i < count; ++i) queue.receive(bytes[i], false);
  return true;
}

}  // namespace rocof
