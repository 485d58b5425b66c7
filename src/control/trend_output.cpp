#include "control/trend_output.h"

#include "numbers/picture_field.h"

namespace rocof {

bool fitsLiveRow(const char* picture, Real value) {
  const Text field = makePictureField(picture, value);
  return field.empty() || field.front() != '%';
}

TrendOutput::TrendOutput(ExtraRows& rows, Clock& clock, std::function<std::int64_t()> steadyMillis,
                         const TrendSettings& settings)
    : rows_(rows),
      clock_(clock),
      steadyMillis_(std::move(steadyMillis)),
      plot_(TrendSettings{settings.windowMillis,
                          rows.showsBraille() ? settings.glyphs : Glyphs::Ascii}) {}

void TrendOutput::event(const RunEvent& event) {
  if (event.type != RunEvent::Type::Tripped) return;
  plot_.addTrip(event.unixMs,
                event.trip->kind == TripKind::VectorShift ? VectorShiftTripMark : RocofTripMark);
}

void TrendOutput::sampled(const MeasurementSet& values) {
  const std::int64_t now = clock_.unixMilliseconds();
  // The fields of the live row the plots show: the frequency, the present
  // R.O.C.O.F. and its limit.
  if (fitsLiveRow("##.###", values.frequency) && fitsLiveRow("#.##", values.rocofPresent) &&
      fitsLiveRow("###.##", values.rocofLimit)) {
    plot_.addReport(now, {values.frequency, values.rocofPresent, values.rocofLimit});
  } else {
    plot_.addGap(now);
  }
  drawIfDue();
}

void TrendOutput::drawIfDue() {
  const std::int64_t steadyNow = steadyMillis_();
  // A terminal that changed its size is drawn on at once: the wake-up that
  // told of it may be the last for a while.
  const int available = rows_.extraRows();
  if (drawn_ && available == available_ && steadyNow - lastDraw_ < DrawIntervalMillis) return;
  lastDraw_ = steadyNow;
  drawn_ = true;
  available_ = available;
  std::vector<std::u32string> rows = plot_.rows(available, clock_.unixMilliseconds());
  if (rows == shown_) return;
  rows_.showExtraRows(rows);
  shown_ = std::move(rows);
}

}  // namespace rocof
