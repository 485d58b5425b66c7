#pragma once

#include <cstddef>

namespace rocof::sim {

enum class TripKind { VectorShift, Rocof };

struct TripEvent {
  TripKind kind;
  double start;  // seconds from the start of the stream
};

// When the simulated relay trips: a vector-shift trip at 2 seconds and a
// R.O.C.O.F. trip at 6 seconds, so that both show early, then one trip every
// `every` seconds, the two kinds in turn.
class TripSchedule {
 public:
  static constexpr double FirstVectorShiftTrip = 2.0;
  static constexpr double FirstRocofTrip = 6.0;
  // A R.O.C.O.F. event (ramp, trip and recovery) lasts at most 5 seconds; the
  // next trip starts after it has settled.
  static constexpr double ShortestInterval = 6.0;

  // `every` is 0 (no trips) or at least ShortestInterval.
  explicit TripSchedule(double every) : every_(every) {}

  bool empty() const { return every_ <= 0.0; }
  // The index-th trip, counted from 0; only when not empty().
  TripEvent event(std::size_t index) const;

 private:
  double every_;
};

}  // namespace rocof::sim
