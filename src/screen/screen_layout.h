#pragma once

#include "common/measurement_set.h"
#include "console/text_console.h"
#include "trips/trip_log.h"

namespace rocof {

inline constexpr const char* TitleText = "Velmora R.O.C.O.F. Data Viewer, Version 2.2";
inline constexpr const char* FirstHeadingLine =
    "Frequency  ---- Vector Shift -----   ---- Rate of Change of Frequency ----";
inline constexpr const char* SecondHeadingLine =
    "             Limit   Tripped Value    Limit       Present     Tripped Value";
inline constexpr const char* ThirdHeadingLine =
    "   (Hz)    (Degrees)   (Degrees)   (Hz/second)  (Hz/second)    (Hz/second)";

inline constexpr const char* TripLogHeading = "                  Trip Log";
inline constexpr const char* NoTripsText = "No trips recorded";

// The title on row 1 and the three column headings on rows 3 to 5, written
// right after the screen is cleared; the cursor ends at row 6, column 1.
void writeHeader(TextConsole& console);

// Writes the live values on row 7, blanks the start of row 8, and writes the
// trip-log heading and the trip list (oldest first) from row 9, over what is
// there: nothing is cleared, so whatever a refresh does not write stays.
void refreshScreen(TextConsole& console, const MeasurementSet& values, const TripLog& log);

}  // namespace rocof
