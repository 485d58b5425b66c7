#pragma once

#include <cstdint>
#include <optional>

#include "control/run_event.h"
#include "publish/publish_feed.h"

namespace rocof {

// Hands what the run tells to a publisher: the values of every report shown,
// and each event that makes a journal row. With a journal, the journal's
// events.csv is the outbox: the publisher only hears the seq of each row
// the journal wrote. Without one, each event goes to the publisher whole,
// numbered by the stage from 1 in the run. Every call only copies and
// wakes: the publisher's thread does the rest.
class MqttOutput final : public RunOutput {
 public:
  explicit MqttOutput(PublishFeed& feed) : feed_(feed) {}

  void event(const RunEvent& event) override;
  void sampled(const MeasurementSet& values) override;

 private:
  PublishFeed& feed_;
};

}  // namespace rocof
