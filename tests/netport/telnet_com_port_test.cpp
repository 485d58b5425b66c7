#include "netport/telnet_com_port.h"

#include <gtest/gtest.h>

#include <string>

#include "common/run_time_error.h"
#include "link/receive_queue.h"
#include "netport/ser2net_recordings.h"
#include "support/receive_queue_text.h"
#include "support/text_tap.h"
#include "support/viewer_line_settings.h"

namespace rocof {
namespace {

using testing::asHex;
using testing::hexBytes;
using testing::take;
using testing::viewerSettings;
namespace ser2net = testing::ser2net;

class TelnetComPortTest : public ::testing::Test {
 protected:
  explicit TelnetComPortTest(bool ignoreModemLines = false) : port(ignoreModemLines) {
    port.begin(viewerSettings());
  }
  bool feed(const std::string& bytes) {
    return port.receive(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), queue);
  }
  // What the viewer has to send, taken out of the outbox.
  std::string sent() {
    const std::string bytes(port.outbox().pending());
    port.outbox().sent(bytes.size());
    return bytes;
  }

  TelnetComPort port;
  ReceiveQueue queue;
};

TEST_F(TelnetComPortTest, OffersItsOptionsThenAsksForTheLineOnceTheServerAgrees) {
  EXPECT_EQ(asHex(sent()), asHex(testing::ViewerOffers));
  EXPECT_FALSE(port.comPortAgreed());
  ASSERT_TRUE(feed(ser2net::Greeting));
  EXPECT_TRUE(port.comPortAgreed());
  // ECHO is refused; everything else the server offers was already offered.
  EXPECT_EQ(asHex(sent()), asHex(hexBytes("ff fe 01") + testing::ViewerRequests));
  ASSERT_TRUE(feed(ser2net::Answers));
  EXPECT_EQ(sent(), "") << "the answers need no reply";
  EXPECT_EQ(queue.count(), 0);
  EXPECT_EQ(queue.pendingLinkError(), 0);
  EXPECT_EQ(port.noise(), 0);
}

TEST_F(TelnetComPortTest, TheRequestsFollowTheLineSettings) {
  LineSettings settings;  // 300 baud, even parity, 7 data bits, 2 stop bits
  settings.stopBits = 1;
  settings.rts = false;
  port.begin(settings);
  sent();
  ASSERT_TRUE(feed(hexBytes("ff fd 2c")));
  EXPECT_EQ(asHex(sent()),
            "ff fa 2c 01 00 00 01 2c ff f0 ff fa 2c 02 07 ff f0"
            " ff fa 2c 03 03 ff f0 ff fa 2c 04 01 ff f0 ff fa 2c 05 08 ff f0"
            " ff fa 2c 05 0c ff f0 ff fa 2c 0a 1e ff f0 ff fa 2c 0b b0 ff f0");
}

TEST_F(TelnetComPortTest, AServerThatRefusesTheOptionGetsNoRequestsAndStillGivesTheLine) {
  sent();
  ASSERT_TRUE(feed(hexBytes("ff fe 2c") + "\r9C40\r"));
  EXPECT_FALSE(port.comPortAgreed());
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(take(queue), "\r9C40\r");
  EXPECT_FALSE(port.modemLines().cts) << "no modem state without the option";
}

TEST_F(TelnetComPortTest, DataBytesAreTheLineAndA255ArrivesDoubled) {
  ASSERT_TRUE(feed(ser2net::Greeting + ser2net::Answers + ser2net::DataWithTwo255));
  EXPECT_EQ(take(queue), "\r9C40\xff\xff\r");
  EXPECT_EQ(queue.pendingLinkError(), 0);
}

TEST_F(TelnetComPortTest, ATapSeesTheLinesCharactersAndErrorsAsTheQueueGetsThem) {
  testing::TextTap tap;
  port.setReceiveTap(&tap);
  ASSERT_TRUE(feed(ser2net::Greeting + ser2net::Answers));
  EXPECT_EQ(tap.seen, "") << "negotiation is not the line";
  ASSERT_TRUE(feed("AB" + hexBytes("ff fa 2c 6a 08 ff f0 ff fa 2c 6b 30 ff f0") + "C"));
  ASSERT_TRUE(feed(ser2net::DataWithTwo255));
  EXPECT_EQ(tap.seen,
            "[AB]![C]"
            "[\r9C40\xff\xff\r]");
  EXPECT_EQ(take(queue), "ABC\r9C40\xff\xff\r");
}

TEST_F(TelnetComPortTest, EachKindOfLineErrorIsALineErrorAndTheCharactersStay) {
  struct Case {
    const char* state;
    bool error;
  } cases[] = {
      {"10", true},   // break
      {"08", true},   // framing
      {"04", true},   // parity
      {"02", true},   // overrun
      {"1e", true},   // all of them
      {"61", false},  // data ready, transmit registers empty: no error
      {"80", false},  // time-out
      {"00", false},
  };
  ASSERT_TRUE(feed(ser2net::Greeting + ser2net::Answers));
  for (const Case& c : cases) {
    ASSERT_TRUE(feed("AB" + hexBytes(std::string("ff fa 2c 6a ") + c.state + " ff f0") + "C"));
    EXPECT_EQ(queue.takePendingError(), c.error ? ErrorCode::DeviceIoError : 0) << c.state;
    EXPECT_EQ(take(queue), "ABC") << c.state;
  }
  EXPECT_EQ(port.noise(), 0);
}

TEST_F(TelnetComPortTest, ModemStateNotificationsGiveTheHandshakeLines) {
  EXPECT_FALSE(port.modemLines().cts) << "nothing reported yet";
  ASSERT_TRUE(feed(ser2net::Greeting));
  struct Case {
    const char* state;
    bool cts, dsr, cd;
  } cases[] = {
      {"30", true, true, false},  {"b0", true, true, true},    {"10", true, false, false},
      {"20", false, true, false}, {"00", false, false, false}, {"f3", true, true, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(feed(hexBytes(std::string("ff fa 2c 6b ") + c.state + " ff f0")));
    const ModemLines lines = port.modemLines();
    EXPECT_EQ(lines.cts, c.cts) << c.state;
    EXPECT_EQ(lines.dsr, c.dsr) << c.state;
    EXPECT_EQ(lines.cd, c.cd) << c.state;
  }
  port.begin(viewerSettings());
  EXPECT_FALSE(port.modemLines().cts) << "a new connection has reported nothing yet";
}

TEST_F(TelnetComPortTest, AnyPiecesGiveWhatTheWholeGives) {
  // A modem state, a line error, data with a 255 and a subnegotiation whose
  // value is itself a doubled 255.
  const std::string stream = ser2net::Greeting + ser2net::Answers +
                             hexBytes(
                                 "ff fa 2c 6b 30 ff f0 31 ff ff 32 ff fa 2c 6a 08 ff f0 33"
                                 " ff fa 2c 6b ff ff ff f0 34");
  for (std::size_t piece = 1; piece <= 7; ++piece) {
    for (std::size_t first = 0; first < piece; ++first) {
      TelnetComPort split(false);
      testing::TextTap tap;
      split.setReceiveTap(&tap);
      split.begin(viewerSettings());
      ReceiveQueue received;
      bool sawError = false;
      for (std::size_t at = 0; at < stream.size();) {
        const std::size_t size = at == 0 && first > 0 ? first : piece;
        const std::string part = stream.substr(at, size);
        ASSERT_TRUE(split.receive(reinterpret_cast<const std::uint8_t*>(part.data()), part.size(),
                                  received));
        sawError = sawError || received.takePendingError() == ErrorCode::DeviceIoError;
        at += part.size();
      }
      EXPECT_EQ(take(received),
                "1\xff"
                "234")
          << "pieces of " << piece;
      EXPECT_TRUE(sawError) << "pieces of " << piece;
      std::string tapped;  // the tap's characters and errors, however cut
      for (const char c : tap.seen) {
        if (c != '[' && c != ']') tapped.push_back(c);
      }
      EXPECT_EQ(tapped,
                "1\xff"
                "2!34")
          << "pieces of " << piece;
      EXPECT_TRUE(split.modemLines().cd) << "pieces of " << piece;
      EXPECT_EQ(split.noise(), 0);
      EXPECT_EQ(std::string(split.outbox().pending()),
                testing::ViewerOffers + hexBytes("ff fe 01") + testing::ViewerRequests);
    }
  }
}

TEST_F(TelnetComPortTest, MalformedNotificationsAreNoise) {
  ASSERT_TRUE(feed(ser2net::Greeting + hexBytes("ff fa 2c 6b 30 ff f0")));
  ASSERT_TRUE(feed(hexBytes("ff fa 2c 6a 08 08 ff f0 ff fa 2c 6b ff f0 ff fa 2c ff f0")));
  EXPECT_EQ(port.noise(), 3);
  EXPECT_EQ(queue.pendingLinkError(), 0);
  EXPECT_TRUE(port.modemLines().cts) << "a malformed notification changes nothing";
}

TEST_F(TelnetComPortTest, AnEndlessSubnegotiationIsCutAndTheStreamGoesOn) {
  ASSERT_TRUE(feed(ser2net::Greeting));
  ASSERT_TRUE(feed(hexBytes("ff fa 2c 6b")));
  const std::string endless(64 * 1024, 'x');
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(feed(endless));
  EXPECT_GE(port.noise(), 1);
  // What followed the cut went on as data: noise to the framer, which the
  // queue's rules bound.
  EXPECT_EQ(queue.count(), ReceiveQueue::ReceiveQueueCapacity);
  take(queue);
  queue.takePendingError();
  ASSERT_TRUE(feed(hexBytes("ff fa 2c 6b 30 ff f0") + "ok"));
  EXPECT_TRUE(port.modemLines().dsr);
  EXPECT_EQ(take(queue), "ok");
}

TEST_F(TelnetComPortTest, CompressionThatWasNeverNegotiatedBreaksTheStream) {
  ASSERT_TRUE(feed(ser2net::Greeting));
  // COMPRESS2 (86) begins, then anything at all.
  EXPECT_FALSE(feed(hexBytes("ff fa 56 ff f0 78 9c 4b 4c 4a 06 00")));
  EXPECT_FALSE(feed("more"));
  EXPECT_EQ(queue.count(), 0);
  port.begin(viewerSettings());
  ASSERT_TRUE(feed(ser2net::Greeting + "fresh"));
  EXPECT_EQ(take(queue), "fresh");
}

TEST_F(TelnetComPortTest, RepliesAreBoundedAndNeverCutInTwo) {
  sent();
  // A server that asks for an option the viewer refuses, over and over,
  // and never reads.
  std::string questions;
  for (int i = 0; i < 10000; ++i) questions += hexBytes("ff fd 05");
  ASSERT_TRUE(feed(questions));
  const std::string replies(port.outbox().pending());
  EXPECT_LE(replies.size(), Outbox::Capacity);
  EXPECT_GT(port.outbox().dropped(), 0);
  ASSERT_EQ(replies.size() % 3, 0u);
  for (std::size_t i = 0; i < replies.size(); i += 3) {
    ASSERT_EQ(asHex(replies.substr(i, 3)), "ff fc 05") << "at " << i;
  }
}

class IgnoringModemLines : public TelnetComPortTest {
 protected:
  IgnoringModemLines() : TelnetComPortTest(true) {}
};

TEST_F(IgnoringModemLines, TheHandshakeLinesCountAsAsserted) {
  EXPECT_TRUE(port.modemLines().cts && port.modemLines().dsr);
  ASSERT_TRUE(feed(ser2net::Greeting + ser2net::Answers));  // modem state 0
  EXPECT_TRUE(port.modemLines().cts && port.modemLines().dsr);
  EXPECT_EQ(asHex(sent()),
            asHex(testing::ViewerOffers + hexBytes("ff fe 01") + testing::ViewerRequests))
      << "the same negotiation";
}

}  // namespace
}  // namespace rocof
