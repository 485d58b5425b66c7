#include "publish/topic_names.h"

namespace rocof {

TopicNames::TopicNames(const std::string& prefix, const std::string& relayId)
    : status(prefix + "/" + relayId + "/status"),
      values(prefix + "/" + relayId + "/values"),
      events(prefix + "/" + relayId + "/events") {}

}  // namespace rocof
