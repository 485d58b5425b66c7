#include "metrics/metrics_page.h"

namespace rocof {

namespace {

HttpAnswer plain(int status, std::string body) {
  return HttpAnswer{status, "text/plain; charset=utf-8", std::move(body), {}};
}

}  // namespace

HttpAnswer MetricsPage::answer(std::string_view method, std::string_view path) const {
  if (path != "/metrics") return plain(404, "Not found: the metrics are at /metrics\n");
  if (method != "GET" && method != "HEAD") {
    HttpAnswer refused = plain(405, "Method not allowed: /metrics answers GET and HEAD\n");
    refused.allow = "GET, HEAD";
    return refused;
  }
  return HttpAnswer{200, std::string(ExpositionContentType), text(), {}};
}

HttpAnswer MetricsPage::tooLarge() {
  return plain(413, "Request too large\n");
}

std::string MetricsPage::text() const {
  MetricsExtras extras;
  for (const MetricsSource* source : sources_) source->read(extras);
  return expositionText(snapshot_.read(), labels_, extras);
}

}  // namespace rocof
