#pragma once

#include "control/recorder.h"
#include "link/serial_device.h"

namespace rocof {

// Tells the recorder of every loss and return of the serial device's port
// since the last look, in the order they happened.
class PortWatch {
 public:
  void look(const SerialDevice& serial, Recorder& recorder) {
    const PortPresence now = serial.presence();
    // Losses and returns alternate; both may have happened since the last look.
    while (seen_.lost < now.lost || seen_.back < now.back) {
      if (seen_.lost == seen_.back) {
        ++seen_.lost;
        recorder.portLost(serial.deviceName(1));
      } else {
        ++seen_.back;
        recorder.portBack(serial.deviceName(1));
      }
    }
  }

 private:
  PortPresence seen_;
};

}  // namespace rocof
