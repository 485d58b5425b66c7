#pragma once

#include <optional>
#include <string>

#include "sim/report_model.h"
#include "sim/sim_options.h"

namespace rocof::sim {

struct StreamReport {
  double time = 0.0;  // when its first character goes on the line, in seconds
  FieldTexts fields;
  std::string wireText;
};

// The relay's endless stream of reports: the model's values, or the fixed
// field texts of the options. Simulated time runs with the line: each report
// starts when the one before it has been sent at 960 characters a second,
// however fast the stream is actually written.
class ReportStream {
 public:
  explicit ReportStream(const SimOptions& options);

  StreamReport next();

 private:
  std::optional<FieldTexts> fixedFields_;
  std::optional<ReportModel> model_;
  double time_ = 0.0;
  double step_ = 0.0;  // line time of the report sent last
};

}  // namespace rocof::sim
