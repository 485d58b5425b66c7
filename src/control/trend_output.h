#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "console/extra_rows.h"
#include "control/run_event.h"
#include "trend/trend_plot.h"

namespace rocof {

// The trend plots below the picture, fed with each report and each trip at
// the time of the run's clock (a replay's is the capture's), and drawn on
// the terminal's rows below the picture at most four times a second of
// `steadyMillis`, when a report comes or the program is idle anyway (and at
// once after the terminal changed its size): it wakes nothing of its own. A report whose values do
// not fit the live row is a gap in the plot. Rows 1 to 25 are not its to draw.
class TrendOutput final : public RunOutput {
 public:
  static constexpr std::int64_t DrawIntervalMillis = 250;

  TrendOutput(ExtraRows& rows, Clock& clock, std::function<std::int64_t()> steadyMillis,
              const TrendSettings& settings);

  void event(const RunEvent& event) override;
  void sampled(const MeasurementSet& values) override;
  void idle() override { drawIfDue(); }

 private:
  void drawIfDue();

  ExtraRows& rows_;
  Clock& clock_;
  std::function<std::int64_t()> steadyMillis_;
  TrendPlot plot_;
  std::vector<std::u32string> shown_;
  std::int64_t lastDraw_ = 0;
  bool drawn_ = false;
  int available_ = 0;  // the terminal's rows below the picture at the last draw
};

// Whether a value shows as a number in the live row's field `picture`.
[[nodiscard]] bool fitsLiveRow(const char* picture, Real value);

}  // namespace rocof
