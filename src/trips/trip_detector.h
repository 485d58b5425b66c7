#pragma once

#include "common/clock.h"
#include "common/measurement_set.h"
#include "common/real.h"
#include "common/text.h"
#include "trips/trip_log.h"

namespace rocof {

// Watches the processed reports for the start of a vector-shift trip and of a
// R.O.C.O.F. trip. All values are 0 at start-up.
struct TripDetector {
  Real currentShift = 0;   // degrees of the report being processed; 0 when its field 3 is 0
  Real previousShift = 0;  // history value left by the previous report
  Real earlierShift = 0;   // history value left by the report before that
  Real rocofLatch = 0;     // tripped value of the last R.O.C.O.F. message; 0: next trip is new
};

enum class TripKind { VectorShift, Rocof };

// Runs once per report, right after field 3 is decoded. A message is written
// when the report before this one left a non-zero shift and the one before
// that a zero shift. Also keeps `vectorShiftTripped`: the shift of the
// message, 0 after a report whose field 3 is 0. A shift that overflows raises
// Overflow (ErrorCode) before any value here has changed.
void detectVectorTrip(TripDetector& detector, MeasurementSet& measurements, TripLog& log,
                      Clock& clock, Real periodCount, Real vectorTripCount);

// Runs once per report, after fields 4 to 6 are decoded. A message is written
// when the tripped value turns non-zero; it is re-armed when it returns to 0.
void detectRocofTrip(TripDetector& detector, TripLog& log, Clock& clock, Real rocofTripped);

// Composes a message of the given kind, stamped with the clock's time and
// date, and stores it into the next slot of the ring.
void addTripMessage(TripLog& log, Clock& clock, TripKind kind, Real value);

// "HH:MM:SS".
[[nodiscard]] Text makeTimeText(const LocalTime& time);

// "MM-DD-YYYY".
[[nodiscard]] Text makeDateText(const LocalTime& time);

}  // namespace rocof
