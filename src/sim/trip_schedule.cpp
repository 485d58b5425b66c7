#include "sim/trip_schedule.h"

namespace rocof::sim {

TripEvent TripSchedule::event(std::size_t index) const {
  if (index == 0) return {TripKind::VectorShift, FirstVectorShiftTrip};
  const TripKind kind = index % 2 == 1 ? TripKind::Rocof : TripKind::VectorShift;
  return {kind, FirstRocofTrip + static_cast<double>(index - 1) * every_};
}

}  // namespace rocof::sim
