#include "run/mqtt_settings_check.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/password_file.h"

namespace rocof {

Result<MqttSettings> checkMqttSettings(const CommandLine& line, const char* environmentPassword) {
  MqttSettings settings;
  settings.url = *line.mqtt;
  settings.relayId = line.relayId;
  settings.caFile = line.mqttCa;
  settings.certFile = line.mqttCert;
  settings.keyFile = line.mqttKey;
  settings.valuesEvery = std::chrono::seconds(line.mqttEverySeconds);
  settings.queueCapacity = line.mqttQueue;
  settings.journalFolder = line.logFolder;
  if (line.mqttPasswordFile) {
    Result<std::string> password = readPasswordFile(*line.mqttPasswordFile);
    if (!password)
      return Result<MqttSettings>::failure("--mqtt-password-file: " + password.problem());
    settings.password = std::move(password).value();
  } else if (environmentPassword != nullptr && *environmentPassword != '\0' &&
             !line.mqtt->user.empty()) {
    settings.password = environmentPassword;
  }
  for (const auto& file : {line.mqttCa, line.mqttCert, line.mqttKey}) {
    if (file && ::access(file->c_str(), R_OK) != 0) {
      const int error = errno;
      return Result<MqttSettings>::failure("cannot read " + *file +
                                           " for the MQTT broker's TLS: " + std::strerror(error));
    }
  }
  return settings;
}

}  // namespace rocof
