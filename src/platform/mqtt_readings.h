#pragma once

#include <cstddef>
#include <mutex>

#include "metrics/metrics_page.h"

namespace rocof {

class MqttPublisher;

// The MQTT publisher's readings for the metrics endpoint's thread. The
// endpoint starts before the publisher is made and may answer after it is
// gone, so it reads the publisher through this: not connected and nothing
// unsent while there is none.
class MqttPublisherReadings final : public MqttReadings {
 public:
  // The publisher read from now on, or none. It must stay until it is
  // replaced (each reading holds the lock for a moment only).
  void read(const MqttPublisher* publisher);

  bool connected() const override;
  std::size_t unsentEvents() const override;

 private:
  mutable std::mutex lock_;
  const MqttPublisher* publisher_ = nullptr;
};

// Points `readings` at `publisher` while it lives: made after the
// publisher, so that it is gone (and the readings point at none) before
// the publisher is.
class MqttReadingsLease {
 public:
  MqttReadingsLease(MqttPublisherReadings& readings, const MqttPublisher& publisher)
      : readings_(readings) {
    readings_.read(&publisher);
  }
  ~MqttReadingsLease() { readings_.read(nullptr); }
  MqttReadingsLease(const MqttReadingsLease&) = delete;
  MqttReadingsLease& operator=(const MqttReadingsLease&) = delete;

 private:
  MqttPublisherReadings& readings_;
};

}  // namespace rocof
