#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "metrics/exposition.h"
#include "metrics/metrics_state.h"

namespace rocof {

// The MQTT publisher's state, as the metrics read it from the endpoint's
// thread: both must be safe to call from any thread and return at once.
class MqttReadings {
 public:
  virtual ~MqttReadings() = default;
  virtual bool connected() const = 0;
  virtual std::size_t unsentEvents() const = 0;
};

// The journal's losses so far, read the same way.
class JournalReadings {
 public:
  virtual ~JournalReadings() = default;
  virtual std::uint64_t rowsLost() const = 0;
};

// An answer of the endpoint. `allow` is the Allow header's value of a 405.
struct HttpAnswer {
  int status = 200;
  std::string contentType;
  std::string body;
  std::string allow;
};

// Request bodies longer than this are refused (413); /metrics needs none.
inline constexpr std::size_t LongestRequestBody = 4096;

// The endpoint's one page: GET (or HEAD) /metrics gives the metrics; any
// other path is 404, another method on /metrics 405. Reads the snapshot and
// the readings it is given, from any thread.
class MetricsPage {
 public:
  MetricsPage(const MetricsSnapshot& snapshot, MetricsLabels labels)
      : snapshot_(snapshot), labels_(std::move(labels)) {}

  // Readings of parts the run has: each adds its metrics. Set before the
  // endpoint starts.
  void setMqtt(const MqttReadings* mqtt) { mqtt_ = mqtt; }
  void setJournal(const JournalReadings* journal) { journal_ = journal; }

  // `path` without its query ("/metrics" of "/metrics?x=1").
  HttpAnswer answer(std::string_view method, std::string_view path) const;
  // The answer to a request whose body was longer than LongestRequestBody.
  static HttpAnswer tooLarge();
  std::string text() const;

 private:
  const MetricsSnapshot& snapshot_;
  MetricsLabels labels_;
  const MqttReadings* mqtt_ = nullptr;
  const JournalReadings* journal_ = nullptr;
};

}  // namespace rocof
