#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "publish/broker_url.h"
#include "publish/sent_cursor.h"

namespace rocof {

// What a publisher is told to do: the broker, the relay it speaks for, the
// files of TLS, how often values go out, and where events wait.
struct MqttSettings {
  BrokerUrl url;
  std::string relayId;
  std::optional<std::string> password;
  // TLS, for mqtts://: the CA file (the system's CAs when none), and a
  // client certificate with its key.
  std::optional<std::string> caFile;
  std::optional<std::string> certFile;
  std::optional<std::string> keyFile;
  std::chrono::seconds valuesEvery{1};
  std::size_t queueCapacity = 10000;
  // The journal's folder: its events.csv is the outbox and its cursor file
  // says what the broker took. Without one, events wait in memory.
  std::optional<std::string> journalFolder;
  // The cursor file's name in that folder: a second publisher on the same
  // journal keeps a cursor of its own under another name.
  std::string cursorFileName{SentCursorFileName};
  // How long the broker may take to answer CONNECT.
  std::chrono::seconds connectTimeout{10};
};

}  // namespace rocof
