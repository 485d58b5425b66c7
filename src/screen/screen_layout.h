#pragma once

#include "screen/text_console.h"

namespace rocof {

inline constexpr const char* TitleText = "Velmora R.O.C.O.F. Data Viewer, Version 2.2";
inline constexpr const char* FirstHeadingLine =
    "Frequency  ---- Vector Shift -----   ---- Rate of Change of Frequency ----";
inline constexpr const char* SecondHeadingLine =
    "             Limit   Tripped Value    Limit       Present     Tripped Value";
inline constexpr const char* ThirdHeadingLine =
    "   (Hz)    (Degrees)   (Degrees)   (Hz/second)  (Hz/second)    (Hz/second)";

// The title on row 1 and the three column headings on rows 3 to 5, written
// right after the screen is cleared; the cursor ends at row 6, column 1.
void writeHeader(TextConsole& console);

}  // namespace rocof
