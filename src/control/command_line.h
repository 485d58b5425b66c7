#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "metrics/listen_address.h"
#include "netport/network_port.h"
#include "publish/broker_url.h"

namespace rocof {

struct CommandLine {
  enum class Action { Run, Help, Version, Usage };
  Action action = Action::Run;
  std::optional<std::string> port;         // the device that stands for "COM1:"
  std::optional<NetworkPort> networkPort;  // when the port is a URL
  bool demo = false;                       // listen to the built-in simulated relay
  bool headless = false;                   // run without a screen; events on standard error
  std::optional<std::string> capture;      // write what the line delivers to this file
  std::optional<std::string> replay;       // play this capture instead of a port
  double speed = 1.0;                      // of a replay: times as fast as recorded
  bool fastest = false;                    // of a replay: as fast as it is taken (--speed max)
  // The journal: its folder, the seconds between value rows (0: every
  // report shown), and how many rows wait in memory while it cannot write.
  std::optional<std::string> logFolder;
  int logEverySeconds = 1;
  std::size_t logBufferRows = 4096;
  // The disturbance records of trips (with the journal): the seconds of
  // reports kept before a trip and after it.
  int recordPreSeconds = 10;
  int recordPostSeconds = 10;
  // The name that stands for the relay in what the run tells others: the
  // one asked for, or the one the port gives.
  std::string relayId;
  // Where the metrics endpoint listens, when asked for.
  std::optional<ListenAddress> metrics;
  // The trend plots below the picture on a terminal of 34 rows or more: the
  // minutes they span (0: none), and whether they are drawn in ASCII only.
  double trendMinutes = 2;
  bool trendAscii = false;
  // The MQTT broker that hears the run's status, values and events, with
  // the file of its password, the TLS files, the seconds between value
  // messages and the events kept in memory without a journal.
  std::optional<BrokerUrl> mqtt;
  std::optional<std::string> mqttPasswordFile;
  std::optional<std::string> mqttCa;
  std::optional<std::string> mqttCert;
  std::optional<std::string> mqttKey;
  int mqttEverySeconds = 1;
  std::size_t mqttQueue = 10000;
  std::string problem;  // why the usage is shown, for Action::Usage
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);

[[nodiscard]] std::string usageText(const std::string& programName);

}  // namespace rocof
