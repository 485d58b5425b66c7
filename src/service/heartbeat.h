#pragma once

namespace rocof {

// The proof that the program's thread goes round its cycle: beat() is
// called on that thread at every pass of the poll cycle and whenever a
// wait for characters is woken. The default heartbeat does nothing.
class Heartbeat {
 public:
  virtual ~Heartbeat() = default;
  virtual void beat() {}

  static Heartbeat& none();
};

}  // namespace rocof
