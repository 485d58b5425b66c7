#include "run/mqtt_settings_check.h"

#include "platform/password_file.h"
#include "platform/tls_files.h"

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
  const struct {
    const std::optional<std::string>& path;
    const char* option;
    const char* named;
    TlsFileHolds holds;
  } tlsFiles[] = {
      {line.mqttCa, "--mqtt-ca", "the CA file", TlsFileHolds::Certificates},
      {line.mqttCert, "--mqtt-cert", "the client certificate", TlsFileHolds::Certificates},
      {line.mqttKey, "--mqtt-key", "the client key", TlsFileHolds::PrivateKey},
  };
  for (const auto& file : tlsFiles) {
    if (!file.path) continue;
    if (const Problem problem = tlsFileProblem(*file.path, file.holds, file.named)) {
      return Result<MqttSettings>::failure(std::string(file.option) + ": " + problem.text());
    }
  }
  return settings;
}

}  // namespace rocof
