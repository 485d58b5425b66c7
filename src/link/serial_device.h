#pragma once

#include <string>

#include "link/cycle_point.h"
#include "link/line_settings.h"

namespace rocof {

class ReceiveQueue;
class ReceiveTap;

// What attaching to a port came to.
enum class AttachOutcome {
  Attached,
  Missing,  // no such port, or it cannot be opened (permission, not a terminal)
  Busy,     // held by another program
};

struct ModemLines {
  bool cts = false;
  bool dsr = false;
  bool cd = false;
};

// How often the device went away while attached (a USB adapter pulled out,
// the other end of a pseudo-terminal closed) and came back. Both only grow;
// they alternate, so `lost` is `back` or `back` + 1.
struct PortPresence {
  int lost = 0;
  int back = 0;
};

// A serial port as the operating system gives it. Once programmed, it stores
// every received character in the queue, under the queue's rules, until it
// is detached: from a background receiver, or from what the system holds
// for it whenever the queue is looked at (storeReceived).
class SerialDevice {
 public:
  virtual ~SerialDevice() = default;

  // Claims port 1 or 2 and resets it: modem control outputs off, anything
  // already received thrown away. Nothing is received yet.
  virtual AttachOutcome attach(int portNumber, ReceiveQueue& queue) = 0;
  // A plain sentence naming the device and why the last attach failed;
  // empty after an attach that succeeded.
  [[nodiscard]] virtual std::string attachFailure() const = 0;
  // The operating system's name of the device that stands for a port.
  [[nodiscard]] virtual std::string deviceName(int portNumber) const = 0;
  // What a user may do when the handshake lines did not come up; empty when
  // there is nothing to add.
  [[nodiscard]] virtual std::string handshakeAdvice() const { return {}; }
  // Programs the line, asserts DTR (and RTS unless turned off) and starts
  // reception into the queue given to attach.
  virtual void program(const LineSettings& settings) = 0;
  // The handshake lines now. A device without modem status lines reports
  // them all asserted.
  virtual ModemLines modemLines() = 0;
  // Stops reception, drops DTR and RTS and releases the port.
  virtual void detach() = 0;
  // Returns when at least `count` characters are waiting in the queue, or
  // when the wait is woken for another reason (see ReceiveQueue::wake).
  virtual void awaitCharacters(ReceiveQueue& queue, int count) = 0;
  // Stores in the queue, under its rules and in the order they came, the
  // characters that have arrived and are not stored yet, so that the queue
  // holds everything received so far. Called before every look at the
  // queue's count. A device that stores each character as it comes has
  // nothing to do.
  virtual void storeReceived(ReceiveQueue& /*queue*/) {}
  // The poll cycle is about to look at the queue at `point`. A device of
  // the line stores what has arrived; a replay hands over what the live run
  // had received when it looked there.
  virtual void storeForCycle(ReceiveQueue& queue, CyclePoint /*point*/) { storeReceived(queue); }
  // The poll cycle looked at `point` and decides on what it saw: the
  // characters waiting and those received so far (`look`). A device of the
  // line tells its tap, for a capture; a replay goes on to its next look.
  virtual void cycleLooked(CyclePoint /*point*/, const QueueLook& /*look*/) {}
  // Hands the tap everything the receiver takes from the line from now on
  // (nullptr: no tap). A device that takes nothing from a line (a replay of
  // one) ignores it.
  virtual void setReceiveTap(ReceiveTap* tap) { (void)tap; }
  // The losses and returns so far. A device that finds its port gone or
  // back ends a wait for characters in progress (awaitCharacters returns),
  // so that the viewer learns of it at once. One that cannot go away keeps
  // both at 0.
  virtual PortPresence presence() const { return {}; }
};

}  // namespace rocof
