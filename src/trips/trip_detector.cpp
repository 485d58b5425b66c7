#include "trips/trip_detector.h"

#include <utility>

#include "common/digits.h"
#include "trips/trip_value_text.h"

namespace rocof {
namespace {

Text composeMessage(Clock& clock, TripKind kind, Real value) {
  // The value text is made first; then the clock is read once for the time
  // and once more for the date. A message made as midnight passes can so pair
  // the last second of one day with the date of the next.
  // Both values are rounded half away from zero at the second decimal: a
  // R.O.C.O.F. value that single precision holds just below a multiple of
  // 0.05 (0.35 as 0.3499999940...) is logged as the relay sent it.
  const bool vectorShift = kind == TripKind::VectorShift;
  Text message = vectorShift ? "Vector Trip of " : "R.O.C.O.F. Trip of ";
  message += makeTripValueText(value, true);
  message += vectorShift ? " Degrees at " : " Hz/second at ";
  message += makeTimeText(clock.now());
  message += " on ";
  message += makeDateText(clock.now());
  // Ten blanks, so that a longer message listed on the same row before is
  // covered for ten more columns.
  if (vectorShift) message += "          ";
  return message;
}

}  // namespace

void detectVectorTrip(TripDetector& detector, MeasurementSet& measurements, TripLog& log,
                      Clock& clock, Real periodCount, Real vectorTripCount) {
  if (vectorTripCount != 0) {
    // Difference, quotient, product, each with the wide significand; one store.
    // An overflow raises here, before any value below has changed.
    const Wide difference = static_cast<Wide>(periodCount) - static_cast<Wide>(vectorTripCount);
    detector.currentShift = storeReal(360 * divide(difference, periodCount));
    if (detector.earlierShift == 0 && detector.previousShift != 0) {
      measurements.vectorShiftTripped = detector.currentShift;
      detector.previousShift = detector.currentShift;
      addTripMessage(log, clock, TripKind::VectorShift, detector.currentShift);
    }
  } else {
    detector.currentShift = 0;
    measurements.vectorShiftTripped = 0;
    detector.previousShift = 0;
  }
  detector.earlierShift = detector.previousShift;
  detector.previousShift = detector.currentShift;
}

void detectRocofTrip(TripDetector& detector, TripLog& log, Clock& clock, Real rocofTripped) {
  if (rocofTripped == 0) {
    detector.rocofLatch = 0;
  } else if (detector.rocofLatch == 0) {
    detector.rocofLatch = rocofTripped;
    addTripMessage(log, clock, TripKind::Rocof, rocofTripped);
  }
  // A tripped value that changes while it stays non-zero writes nothing.
}

void addTripMessage(TripLog& log, Clock& clock, TripKind kind, Real value) {
  // The message is complete before the ring moves on, so a failure while it
  // is being composed leaves the ring as it was.
  Text message = composeMessage(clock, kind, value);
  log.newestSlot = followingTripSlot(log.newestSlot);
  log.slots[static_cast<std::size_t>(log.newestSlot)] = std::move(message);
}

Text makeTimeText(const LocalTime& time) {
  Text text;
  appendLastDigits(text, time.hour, 2);
  text += ':';
  appendLastDigits(text, time.minute, 2);
  text += ':';
  appendLastDigits(text, time.second, 2);
  return text;
}

Text makeDateText(const LocalTime& time) {
  // The clock's years normally run from 1980 to 2099. Any other year is
  // written as it is, with leading zeros to four digits (812 gives "0812");
  // beyond 9999 only its last four digits are kept, so the date always has
  // its ten characters.
  Text text;
  appendLastDigits(text, time.month, 2);
  text += '-';
  appendLastDigits(text, time.day, 2);
  text += '-';
  appendLastDigits(text, time.year, 4);
  return text;
}

}  // namespace rocof
