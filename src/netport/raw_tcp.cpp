#include "netport/raw_tcp.h"

#include "link/receive_queue.h"

namespace rocof {

bool RawTcp::receive(const std::uint8_t* bytes, std::size_t count, ReceiveQueue& queue) {
  TapChunk chunk(tap_);
  for (std::size_t i = 0; i < count; ++i) {
    queue.receive(bytes[i], false);
    chunk.add(bytes[i], false);
  }
  chunk.flush();
  return true;
}

}  // namespace rocof
