#include "netport/raw_tcp.h"

#include <gtest/gtest.h>

#include "link/receive_queue.h"
#include "netport/ser2net_recordings.h"
#include "support/text_tap.h"

namespace rocof {
namespace {

TEST(RawTcp, EveryByteIsACharacterAndNothingIsSent) {
  RawTcp port;
  testing::TextTap tap;
  port.setReceiveTap(&tap);
  port.begin(LineSettings{});
  ReceiveQueue queue;
  // Telnet commands mean nothing on a raw port.
  const std::string stream = testing::ser2net::Greeting + "\r9C40\xff\r";
  ASSERT_TRUE(
      port.receive(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size(), queue));
  std::string taken;
  while (queue.count() > 0) taken.push_back(static_cast<char>(queue.takeCharacter()));
  EXPECT_EQ(taken, stream);
  EXPECT_EQ(tap.seen, "[" + stream + "]") << "a capture sees every byte";
  EXPECT_EQ(queue.pendingLinkError(), 0);
  EXPECT_TRUE(port.outbox().pending().empty());
  const ModemLines lines = port.modemLines();
  EXPECT_TRUE(lines.cts && lines.dsr) << "no modem lines count as asserted";
}

}  // namespace
}  // namespace rocof
