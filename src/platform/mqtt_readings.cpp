#include "platform/mqtt_readings.h"

#include "platform/mqtt_publisher.h"

namespace rocof {

void MqttPublisherReadings::read(const MqttPublisher* publisher) {
  const std::lock_guard hold(lock_);
  publisher_ = publisher;
}

bool MqttPublisherReadings::connected() const {
  const std::lock_guard hold(lock_);
  return publisher_ != nullptr && publisher_->connected();
}

std::size_t MqttPublisherReadings::unsentEvents() const {
  const std::lock_guard hold(lock_);
  return publisher_ != nullptr ? static_cast<std::size_t>(publisher_->unsentEvents()) : 0;
}

}  // namespace rocof
