#include "sim/report_stream.h"

#include "sim/wire_format.h"

namespace rocof::sim {

ReportStream::ReportStream(const SimOptions& options) : fixedFields_(options.fixedFields) {
  if (!fixedFields_) model_.emplace(options);
}

StreamReport ReportStream::next() {
  StreamReport report;
  time_ += step_;
  report.time = time_;
  if (fixedFields_) {
    report.fields = *fixedFields_;
  } else {
    const auto values = model_->advance(step_).fields();
    for (int i = 0; i < FieldCount; ++i) report.fields[i] = formatField(values[i]);
  }
  report.wireText = makeWireText(report.fields);
  step_ = static_cast<double>(report.wireText.size()) / LineCharactersPerSecond;
  return report;
}

}  // namespace rocof::sim
