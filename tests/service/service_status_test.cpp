// The status line that the service manager shows of the run.

#include "service/service_status.h"

#include <gtest/gtest.h>

#include <optional>

namespace rocof {
namespace {

using Port = ServiceStatus::Port;

TEST(ServiceStatus, NamesThePortItsStateTheLatestFrequencyAndTheTrips) {
  // Plain fields, the status made in the loop: a table of strings in
  // aggregates trips g++ 12's -O3 uninitialized-use false positive.
  struct Case {
    const char* port;
    Port state;
    std::optional<Real> frequency;
    int trips;
    const char* text;
  };
  const Case cases[] = {
      {"/dev/ttyUSB0", Port::Opening, std::nullopt, 0, "port /dev/ttyUSB0 opening"},
      {"/dev/ttyUSB0", Port::Open, std::nullopt, 0,
       "port /dev/ttyUSB0 open, no report yet, 0 trips"},
      {"/dev/ttyUSB0", Port::Open, 49.99625f, 1, "port /dev/ttyUSB0 open, 49.99625 Hz, 1 trip"},
      {"/dev/ttyUSB0", Port::Open, 50.0f, 12, "port /dev/ttyUSB0 open, 50 Hz, 12 trips"},
      {"/dev/ttyUSB0", Port::Lost, 49.678f, 2, "port /dev/ttyUSB0 lost, last 49.678 Hz, 2 trips"},
      {"tcp://relay:7001", Port::Lost, std::nullopt, 0,
       "port tcp://relay:7001 lost, no report yet, 0 trips"},
      // A name that holds a line end cannot add a line to the message.
      {"/dev/odd\nREADY=1", Port::Open, std::nullopt, 0,
       "port /dev/odd\\nREADY=1 open, no report yet, 0 trips"},
  };
  for (const Case& c : cases) {
    ServiceStatus status;
    status.port = c.port;
    status.state = c.state;
    status.frequency = c.frequency;
    status.trips = c.trips;
    EXPECT_EQ(statusText(status), c.text) << c.text;
  }
}

}  // namespace
}  // namespace rocof
