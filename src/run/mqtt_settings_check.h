#pragma once

#include <optional>
#include <string>

#include "common/result.h"
#include "control/command_line.h"
#include "platform/mqtt_publisher.h"

namespace rocof {

// The broker's settings of a command line with --mqtt, checked before the
// screen is taken: the password from --mqtt-password-file (refused when
// others may read it) or, for a URL with a user, from `environmentPassword`
// (ROCOF_MQTT_PASSWORD); and every TLS file a plain file that holds what it
// is given for (certificates, or a key), each refusal naming its option.
[[nodiscard]] Result<MqttSettings> checkMqttSettings(const CommandLine& line,
                                                     const char* environmentPassword);

}  // namespace rocof
