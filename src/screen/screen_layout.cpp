#include "screen/screen_layout.h"

#include <array>

#include "numbers/picture_field.h"

namespace rocof {
namespace {

// One value of the live-values row: the blanks before it, its picture and
// the field it shows.
struct LiveValue {
  int blanksBefore;
  const char* picture;
  Real MeasurementSet::*field;
};

constexpr std::array<LiveValue, 6> LiveValuesRow{{
    {2, "##.###", &MeasurementSet::frequency},
    {5, "##.##", &MeasurementSet::vectorShiftLimit},
    {6, "###.##", &MeasurementSet::vectorShiftTripped},
    {8, "###.##", &MeasurementSet::rocofLimit},
    {9, "#.##", &MeasurementSet::rocofPresent},
    {9, "###.##", &MeasurementSet::rocofTripped},
}};

constexpr int LiveValuesLine = 7;
constexpr int BlankedLine = 8;
constexpr int BlankedColumns = 51;
constexpr int TripListLine = 10;

}  // namespace

void writeHeader(TextConsole& console) {
  console.writeItem(TitleText);
  console.endLine();
  console.endLine();
  for (const char* line : {FirstHeadingLine, SecondHeadingLine, ThirdHeadingLine}) {
    console.writeItem(line);
    console.endLine();
  }
}

void refreshScreen(TextConsole& console, const MeasurementSet& values, const TripLog& log) {
  console.setCursor(LiveValuesLine);
  for (const LiveValue& item : LiveValuesRow) {
    console.writeItem(Text(static_cast<std::size_t>(item.blanksBefore), ' '));
    console.writeItem(makePictureField(item.picture, values.*item.field));
  }
  console.endLine();
  console.setCursor(BlankedLine);
  console.writeItem(Text(BlankedColumns, ' '));
  console.endLine();
  console.writeItem(TripLogHeading);
  console.endLine();
  if (log.newestSlot == 0) {
    console.writeItem(NoTripsText);
    console.endLine();
    return;
  }
  console.setCursor(TripListLine);
  forEachTripMessage(log, [&](const Text& message) {
    console.writeItem(message);
    console.endLine();
  });
}

}  // namespace rocof
