#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "metrics/exposition.h"
#include "metrics/metrics_state.h"

namespace rocof {

// A part of the run that adds readings of its own to the metrics (the
// journal's losses, the broker's connection). Read on the endpoint's thread
// at each request: it must be safe to call from any thread, and return at
// once.
class MetricsSource {
 public:
  virtual ~MetricsSource() = default;
  virtual void read(MetricsExtras& extras) const = 0;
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
// the sources registered, from any thread; registering is not safe while
// the endpoint answers.
class MetricsPage {
 public:
  MetricsPage(const MetricsSnapshot& snapshot, MetricsLabels labels)
      : snapshot_(snapshot), labels_(std::move(labels)) {}

  // A part of the run registers what it measures, before the endpoint
  // starts; it must outlive the endpoint.
  void add(const MetricsSource& source) { sources_.push_back(&source); }

  // `path` without its query ("/metrics" of "/metrics?x=1").
  HttpAnswer answer(std::string_view method, std::string_view path) const;
  // The answer to a request whose body was longer than LongestRequestBody.
  static HttpAnswer tooLarge();
  [[nodiscard]] std::string text() const;

 private:
  const MetricsSnapshot& snapshot_;
  MetricsLabels labels_;
  std::vector<const MetricsSource*> sources_;
};

}  // namespace rocof
