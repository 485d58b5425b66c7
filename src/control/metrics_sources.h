#pragma once

#include "journal/journal.h"
#include "metrics/metrics_page.h"
#include "publish/publisher.h"

namespace rocof {

// The journal's losses as the metrics read them, from the endpoint's
// thread: Journal::rowsLostSoFar never waits.
class JournalMetrics final : public MetricsSource {
 public:
  explicit JournalMetrics(Journal& journal) : journal_(journal) {}
  void read(MetricsExtras& extras) const override {
    extras.journalRowsLost = journal_.rowsLostSoFar();
  }

 private:
  Journal& journal_;
};

// The publisher's connection and unsent events, read the same way: each
// holds the publisher's lock for a moment at most.
class PublisherMetrics final : public MetricsSource {
 public:
  explicit PublisherMetrics(const Publisher& publisher) : publisher_(publisher) {}
  void read(MetricsExtras& extras) const override {
    extras.mqttConnected = publisher_.connected();
    extras.mqttUnsentEvents = publisher_.unsentEvents();
  }

 private:
  const Publisher& publisher_;
};

}  // namespace rocof
