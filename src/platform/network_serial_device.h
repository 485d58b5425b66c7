#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/line_settings.h"
#include "link/receive_tap.h"
#include "link/serial_device.h"
#include "netport/line_pace.h"
#include "netport/line_protocol.h"
#include "netport/network_port.h"
#include "netport/reconnect_pause.h"
#include "platform/background_receiver.h"
#include "platform/tcp_connection.h"

namespace rocof {

// A serial port behind a serial device server, reached over TCP: raw, or
// Telnet with the COM port control option. It stands for port 1. The
// connection is made when the port is attached; when it drops (end of
// stream, reset, keepalive failing), the receiver makes it again after a
// growing pause and negotiates anew, as a local device is opened again when
// it comes back. A drop is a line error: the characters from before it never
// make one report with those from after it.
//
// While the viewer waits for characters, the receiver asks the kernel to
// wake it only when at least as many bytes as characters are still lacking
// have come (SO_RCVLOWAT; every character takes at least one byte), so that
// it wakes about once per window rather than for every piece the server
// sends, and reads no more than that at once. While nobody waits, it stores
// each piece as it comes, in small pieces on a flood, so that the viewer's
// thread takes its window between two of them. It reads no faster than a few
// times the line's pace (see LinePace): a server that floods the connection
// is held back by TCP, and costs the viewer little.
class NetworkSerialDevice final : public SerialDevice, private BackgroundReceiver::Device {
 public:
  struct Timing {
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds firstPause = ReconnectPause::DefaultFirst;
    std::chrono::milliseconds longestPause = ReconnectPause::DefaultLongest;
  };

  explicit NetworkSerialDevice(NetworkPort port) : NetworkSerialDevice(std::move(port), Timing{}) {}
  NetworkSerialDevice(NetworkPort port, Timing timing);
  ~NetworkSerialDevice() override;
  NetworkSerialDevice(const NetworkSerialDevice&) = delete;
  NetworkSerialDevice& operator=(const NetworkSerialDevice&) = delete;

  AttachOutcome attach(int portNumber, ReceiveQueue& queue) override;
  [[nodiscard]] std::string attachFailure() const override { return attachFailure_; }
  [[nodiscard]] std::string deviceName(int portNumber) const override;
  [[nodiscard]] std::string handshakeAdvice() const override;
  void program(const LineSettings& settings) override;
  // As the server reports them; all asserted while the connection is down.
  ModemLines modemLines() override;
  void detach() override;
  void awaitCharacters(ReceiveQueue& queue, int count) override;
  // On a flood, what waits in the kernel beyond the pace came while the
  // viewer was busy: at a look at the queue it is stored under the queue's
  // rules (a full queue overflows), at most once per window of the line, so
  // that the next window is what the server sends now.
  void storeReceived(ReceiveQueue& queue) override;
  // Drops of the connection, and connections made again after them.
  PortPresence presence() const override { return receiver_.presence(); }
  void setReceiveTap(ReceiveTap* tap) override;
  void cycleLooked(CyclePoint point, const QueueLook& look) override {
    if (tap_) tap_->cycleLooked(point, look.received);
  }

  // How often the connection has been made again after it dropped.
  [[nodiscard]] int reconnectCount() const { return receiver_.presence().back; }
  // How often the receiver has begun to make the dropped connection again.
  [[nodiscard]] int reconnectAttempts() const { return receiver_.reopenAttempts(); }

 private:
  using Clock = std::chrono::steady_clock;

  // The least a wake-up of the receiver reads: a small piece of a flood.
  static constexpr std::size_t SmallestPiece = 16;

  // Sets how many bytes wake the receiver: those still lacking for the wait
  // in progress, or 1 while nobody waits. Needs the receiver's lock.
  void setLowWater();

  // What the receiver does for the device; with its lock, but for
  // reopenPause() and reopen().
  BackgroundReceiver::Watch watch() override;
  [[nodiscard]] bool received(const std::uint8_t* bytes, std::size_t count) override;
  [[nodiscard]] bool serviced(int fd, BackgroundReceiver::Wake wake) override;
  void lost() override;
  std::chrono::milliseconds reopenPause() override { return pause_.next(); }
  [[nodiscard]] int reopen(int cancel) override;
  void back(int fd) override;

  const NetworkPort port_;
  const Timing timing_;
  std::unique_ptr<LineProtocol> protocol_;
  ReceiveTap* tap_ = nullptr;  // sees the line's characters, for a capture
  ReconnectPause pause_;
  std::vector<SocketAddress> addresses_;
  std::string attachFailure_;
  ReceiveQueue* queue_ = nullptr;
  LineSettings settings_;
  LinePace pace_{settings_};  // under the receiver's lock
  LinePace::Duration lastBacklogLook_{};
  bool takingBacklog_ = false;  // what is read now is not the pace's
  Clock::time_point connectedAt_;
  // The wait for characters, under the receiver's lock.
  int waitingFor_ = 0;  // what the viewer's thread waits for; 0 while it does not wait
  int lowWater_ = 1;    // as set on the connection
  BackgroundReceiver receiver_{*this, "network keeper"};
};

}  // namespace rocof
