#pragma once

// The simulator's stream recorded for tests: its reports, the text they make
// on the wire, and the trips that fall within a stretch of it. Fields are read
// back with the viewer's own hexadecimal conversion.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "decode/hex_field.h"
#include "sim/report_stream.h"
#include "sim/sim_options.h"
#include "sim/trip_schedule.h"

namespace rocof::sim::testing {

// The value of a field as the viewer converts it.
inline double fieldValue(const std::string& text) {
  return static_cast<double>(decodeHexField(text));
}

// What the relay writes in a field: at least one digit, only 0-9 and A-F.
inline bool isHexNumeral(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
  });
}

// The simulator's first reports, where each begins in the stream, and the
// whole stream they make.
struct Recording {
  std::vector<StreamReport> reports;
  std::vector<std::size_t> offsets;
  std::string wire;

  void add(StreamReport report) {
    offsets.push_back(wire.size());
    wire += report.wireText;
    reports.push_back(std::move(report));
  }
};

inline Recording record(const SimOptions& options, std::size_t count) {
  Recording recording;
  ReportStream stream(options);
  for (std::size_t i = 0; i < count; ++i) recording.add(stream.next());
  return recording;
}

// The reports that start within the first `seconds` of the stream.
inline Recording recordSeconds(const SimOptions& options, double seconds) {
  Recording recording;
  ReportStream stream(options);
  for (StreamReport report = stream.next(); report.time < seconds; report = stream.next()) {
    recording.add(std::move(report));
  }
  return recording;
}

// The scheduled trips that start before `seconds`, and how long to record
// so that the last of them has settled but the next one has not started.
struct TripPlan {
  std::vector<TripEvent> events;
  double recordSeconds;
};

inline TripPlan planTrips(double every, double seconds) {
  TripPlan plan;
  const TripSchedule schedule(every);
  for (std::size_t i = 0; schedule.event(i).start < seconds; ++i) {
    plan.events.push_back(schedule.event(i));
  }
  plan.recordSeconds = plan.events.back().start + 0.98 * TripSchedule::ShortestInterval;
  return plan;
}

}  // namespace rocof::sim::testing
