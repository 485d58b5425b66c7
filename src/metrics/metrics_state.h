#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/measurement_set.h"
#include "common/real.h"

namespace rocof {

// The two kinds of trip and the two kinds of line trouble, as the metrics
// count them.
enum class TripCount { Vector = 0, Rocof = 1 };
enum class LineTroubleCount { LineError = 0, Overflow = 1 };  // codes 57 and 69

// What the metrics tell of the run at one moment: plain values, copied
// whole. Times are milliseconds since 1970-01-01 00:00:00 UTC.
struct MetricsState {
  std::int64_t startUnixMs = 0;
  std::uint64_t reports = 0;                     // reports shown
  std::array<std::uint64_t, 2> trips{};          // by TripCount
  std::array<std::int64_t, 2> lastTripUnixMs{};  // by TripCount; known once one counted
  std::array<std::uint64_t, 2> lineTrouble{};    // by LineTroubleCount
  std::uint64_t portLosses = 0;
  std::int64_t lastReportUnixMs = 0;  // known once a report was shown
  // The six values of the newest report shown (row 7), known once one was.
  MeasurementSet values{};
  bool portUp = false;
  bool clockSynchronized = false;
};

// The state that one thread publishes and others read, without a lock: the
// publisher never waits, and a reader gets a whole state, never a mixture of
// two. Only one thread may publish.
// Threads: publish() from one thread only; read() from any, without a lock.
class MetricsSnapshot {
 public:
  MetricsSnapshot() { publish(MetricsState{}); }
  MetricsSnapshot(const MetricsSnapshot&) = delete;
  MetricsSnapshot& operator=(const MetricsSnapshot&) = delete;

  void publish(const MetricsState& state) noexcept;
  MetricsState read() const noexcept;

 private:
  static constexpr std::size_t Words = (sizeof(MetricsState) + 7) / 8;
  // Odd while a state is being published.
  std::atomic<std::uint64_t> sequence_{0};
  std::array<std::atomic<std::uint64_t>, Words> words_{};
};

}  // namespace rocof
