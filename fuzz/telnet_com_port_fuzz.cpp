// Feeds arbitrary server bytes through the Telnet layer with the COM port
// control option, and through the raw TCP port, into a receive queue.
// Input: the first byte chooses the piece size (1 to 8, from its bits 1 to
// 3) and whether the modem lines are ignored (bit 0); the rest is what the
// server sends.
//
// Checked: no more characters come out than bytes went in, so no queue
// overflows; the viewer only ever sends whole Telnet commands (option
// negotiation and COM port subnegotiations), never a data byte, and never
// more than its outbox holds; a stream found broken stays broken until a new
// connection begins; the raw port gives every byte as it is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/run_time_error.h"
#include "link/receive_queue.h"
#include "netport/com_port_codes.h"
#include "netport/raw_tcp.h"
#include "netport/telnet_com_port.h"
#include "support/viewer_line_settings.h"

namespace {

using namespace rocof;
using rocof::testing::viewerSettings;

constexpr std::uint8_t Iac = 255;
constexpr std::uint8_t Sb = 250;
constexpr std::uint8_t Se = 240;
constexpr std::uint8_t Will = 251;
constexpr std::uint8_t Dont = 254;

void require(bool condition) {
  if (!condition) std::abort();
}

// The outbox holds nothing but whole commands: IAC WILL/WONT/DO/DONT with
// an option, or IAC SB 44 ... IAC SE with every 255 in it doubled.
void checkOutput(std::string_view sent) {
  require(sent.size() <= Outbox::Capacity);
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(sent[k]); };
  while (i < sent.size()) {
    require(i + 3 <= sent.size() && at(i) == Iac);
    const std::uint8_t command = at(i + 1);
    if (command >= Will && command <= Dont) {
      i += 3;
      continue;
    }
    require(command == Sb && at(i + 2) == com_port::Option);
    i += 3;
    for (;;) {
      require(i + 2 <= sent.size());
      if (at(i) == Iac && at(i + 1) == Se) break;
      if (at(i) == Iac) require(at(i + 1) == Iac), ++i;
      ++i;
    }
    i += 2;
  }
}

std::size_t takeAll(ReceiveQueue& queue) {
  std::size_t taken = 0;
  while (queue.count() > 0) {
    queue.takeCharacter();
    ++taken;
  }
  return taken;
}

void feedComPort(const std::uint8_t* data, std::size_t size, bool ignoreModemLines,
                 std::size_t piece) {
  TelnetComPort port(ignoreModemLines);
  port.begin(viewerSettings());
  checkOutput(port.outbox().pending());
  ReceiveQueue queue;
  bool broken = false;
  for (std::size_t at = 0; at < size; at += piece) {
    const std::size_t count = size - at < piece ? size - at : piece;
    const bool understood = port.receive(data + at, count, queue);
    require(!(broken && understood));
    broken = !understood;
    require(queue.count() <= static_cast<int>(count));
    require(queue.pendingLinkError() != ErrorCode::QueueOverflow);
    takeAll(queue);
    queue.takePendingError();
    checkOutput(port.outbox().pending());
    // What the viewer would have sent goes out; sometimes it stays, as on a
    // connection whose server reads nothing.
    if (data[at] & 1) port.outbox().sent(port.outbox().pending().size());
    if (ignoreModemLines) require(port.modemLines().cts && port.modemLines().dsr);
    if (broken) {  // the connection is made anew
      port.begin(viewerSettings());
      broken = false;
      checkOutput(port.outbox().pending());
    }
  }
}

void feedRaw(const std::uint8_t* data, std::size_t size) {
  RawTcp port;
  port.begin(viewerSettings());
  ReceiveQueue queue;
  for (std::size_t at = 0; at < size; at += ReceiveQueue::ReceiveQueueCapacity) {
    const std::size_t count = size - at < 256 ? size - at : 256;
    require(port.receive(data + at, count, queue));
    for (std::size_t k = 0; k < count; ++k) require(queue.takeCharacter() == data[at + k]);
    require(queue.count() == 0 && queue.pendingLinkError() == 0);
  }
  require(port.outbox().pending().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool ignoreModemLines = (data[0] & 1) != 0;
  const std::size_t piece = ((data[0] >> 1) & 7) + 1;
  feedComPort(data + 1, size - 1, ignoreModemLines, piece);
  feedRaw(data + 1, size - 1);
  return 0;
}
