#include "netport/telnet_com_port.h"

// libtelnet's header uses size_t without including its definition.
#include <libtelnet.h>

#include <array>
#include <cstddef>

#include "link/receive_queue.h"
#include "netport/com_port_codes.h"

namespace rocof {
namespace {

// What the viewer accepts of each option, for itself and for the server.
// Anything else the server offers or asks for is refused.
const std::array<telnet_telopt_t, 4> OptionTable{{
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {com_port::Option, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
}};

std::uint8_t parityCode(char parity) {
  switch (parity) {
    case 'O':
      return com_port::ParityOdd;
    case 'E':
      return com_port::ParityEven;
    case 'M':
      return com_port::ParityMark;
    case 'S':
      return com_port::ParitySpace;
    default:
      return com_port::ParityNone;
  }
}

std::uint8_t byteOf(int value, int shift) {
  return static_cast<std::uint8_t>((value >> shift) & 0xFF);
}

}  // namespace

void TelnetComPort::TelnetFree::operator()(telnet_t* telnet) const {
  telnet_free(telnet);
}

TelnetComPort::TelnetComPort(bool ignoreModemLines) : ignoreModemLines_(ignoreModemLines) {}

TelnetComPort::~TelnetComPort() = default;

void TelnetComPort::begin(const LineSettings& settings) {
  settings_ = settings;
  outbox_.clear();
  requestsSent_ = false;
  broken_ = false;
  modemState_ = -1;
  telnet_.reset(telnet_init(OptionTable.data(), &TelnetComPort::onEvent, 0, this));
  if (!telnet_) {
    broken_ = true;
    return;
  }
  telnet_negotiate(telnet_.get(), TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_.get(), TELNET_DO, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_.get(), TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_.get(), TELNET_DO, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_.get(), TELNET_WILL, com_port::Option);
}

bool TelnetComPort::receive(const std::uint8_t* bytes, std::size_t count, ReceiveQueue& queue) {
  if (broken_) return false;
  TapChunk chunk(tap_);
  queue_ = &queue;
  chunk_ = &chunk;
  telnet_recv(telnet_.get(), reinterpret_cast<const char*>(bytes), count);
  chunk.flush();
  chunk_ = nullptr;
  queue_ = nullptr;
  return !broken_;
}

ModemLines TelnetComPort::modemLines() const {
  if (ignoreModemLines_) return ModemLines{true, true, true};
  const int state = modemState_.load();
  if (state < 0) return ModemLines{};
  return ModemLines{(state & com_port::ClearToSend) != 0, (state & com_port::DataSetReady) != 0,
                    (state & com_port::CarrierDetect) != 0};
}

void TelnetComPort::onEvent(telnet_t*, telnet_event_t* event, void* self) {
  static_cast<TelnetComPort*>(self)->handle(*event);
}

void TelnetComPort::handle(const telnet_event_t& event) {
  if (broken_) return;
  switch (event.type) {
    case TELNET_EV_DATA: {
      if (!queue_) break;
      const auto* data = reinterpret_cast<const std::uint8_t*>(event.data.buffer);
      for (std::size_t i = 0; i < event.data.size; ++i) {
        queue_->receive(data[i], false);
        chunk_->add(data[i], false);
      }
      break;
    }
    case TELNET_EV_SEND:
      outbox_.append(std::string_view(event.data.buffer, event.data.size));
      break;
    case TELNET_EV_DO:
      if (event.neg.telopt == com_port::Option) sendRequests();
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (event.sub.telopt == com_port::Option) {
        comPortNotification(reinterpret_cast<const std::uint8_t*>(event.sub.buffer),
                            event.sub.size);
      }
      break;
    case TELNET_EV_COMPRESS:
      // Compression that was never negotiated: what follows cannot be
      // read as the line.
      if (event.compress.state != 0) broken_ = true;
      break;
    case TELNET_EV_WARNING:
    case TELNET_EV_ERROR:
      ++noise_;
      break;
    default:
      break;
  }
}

void TelnetComPort::comPortNotification(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    ++noise_;
    return;
  }
  switch (data[0]) {
    case com_port::NotifyLineState:
      if (size != 2) {
        ++noise_;
      } else if ((data[1] & com_port::LineErrors) != 0 && queue_) {
        queue_->reportLineError();
        chunk_->lineError();
      }
      break;
    case com_port::NotifyModemState:
      if (size != 2) {
        ++noise_;
      } else {
        modemState_ = data[1];
      }
      break;
    default:
      // The answers to the requests: never awaited.
      break;
  }
}

void TelnetComPort::sendRequests() {
  if (requestsSent_) return;
  requestsSent_ = true;
  const int speed = settings_.speed;
  request(com_port::SetBaudRate,
          {byteOf(speed, 24), byteOf(speed, 16), byteOf(speed, 8), byteOf(speed, 0)});
  request(com_port::SetDataSize, {static_cast<std::uint8_t>(settings_.dataBits)});
  request(com_port::SetParity, {parityCode(settings_.parity)});
  request(com_port::SetStopSize, {static_cast<std::uint8_t>(settings_.stopBits)});
  request(com_port::SetControl, {com_port::DtrOn});
  request(com_port::SetControl, {settings_.rts ? com_port::RtsOn : com_port::RtsOff});
  request(com_port::SetLineStateMask, {com_port::LineErrors});
  request(com_port::SetModemStateMask, {com_port::HandshakeLines});
}

void TelnetComPort::request(std::uint8_t command, std::initializer_list<std::uint8_t> value) {
  std::array<char, 8> body{};
  std::size_t size = 0;
  body[size++] = static_cast<char>(command);
  for (const std::uint8_t byte : value) body[size++] = static_cast<char>(byte);
  // IAC SB option, the body with each 255 doubled, IAC SE: all of it or none.
  if (!outbox_.fits(3 + 2 * size + 2)) return;
  telnet_subnegotiation(telnet_.get(), com_port::Option, body.data(), size);
}

}  // namespace rocof
