#pragma once

// Reading the simulator's stream the way the viewer does: hexadecimal
// fields, the 62-character receive window with its line framing, the poll
// cycle that discards what is waiting, and the trip detection rules. Written
// here on their own terms so that the simulator is checked against the
// receiver's rules rather than against itself.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/report_stream.h"
#include "sim/sim_options.h"
#include "sim/trip_schedule.h"

namespace rocof::sim::testing {

// Upper-case hexadecimal only; anything else is a test failure for the caller.
inline std::optional<std::uint64_t> decodeHex(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + static_cast<std::uint64_t>(digit);
  }
  return value;
}

inline std::uint64_t hexOf(std::string_view text) {
  return decodeHex(text).value_or(~0ull);
}

// The simulator's first `count` reports, and the whole stream they make.
struct Recording {
  std::vector<StreamReport> reports;
  std::string wire;
};

inline Recording record(const SimOptions& options, std::size_t count) {
  Recording recording;
  ReportStream stream(options);
  for (std::size_t i = 0; i < count; ++i) {
    recording.reports.push_back(stream.next());
    recording.wire += recording.reports.back().wireText;
  }
  return recording;
}

// The reports that start within the first `seconds` of the stream.
inline Recording recordSeconds(const SimOptions& options, double seconds) {
  Recording recording;
  ReportStream stream(options);
  for (StreamReport report = stream.next(); report.time < seconds; report = stream.next()) {
    recording.wire += report.wireText;
    recording.reports.push_back(std::move(report));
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

// The first complete report in one receive window: synchronise on the first
// carriage return, an empty line restarts at field 1, six stored lines make
// a report.
inline std::optional<FieldTexts> frameWindow(std::string_view window) {
  enum { Unsynced, LineStart, InLine } state = Unsynced;
  FieldTexts lines;
  std::size_t lineIndex = 0;
  std::string currentLine;
  for (const char c : window) {
    if (c == '\r') {
      if (state == LineStart) {
        lineIndex = 0;
        currentLine.clear();
        state = InLine;
      } else if (state == InLine) {
        lines[lineIndex++] = currentLine;
        currentLine.clear();
        state = LineStart;
        if (lineIndex == lines.size()) return lines;
      } else {
        currentLine.clear();
        state = LineStart;
      }
    } else if (state != Unsynced) {
      currentLine += c;
      state = InLine;
    }
  }
  return std::nullopt;
}

struct SampledReport {
  double time;  // when the window was complete
  FieldTexts fields;
};

// Poll cycles over a stream arriving at 960 characters a second: each cycle
// discards what has arrived, takes the next 62 characters, frames them and,
// when a report completes, spends the next processing time (taken from
// `processingSeconds` in turn) before the next cycle. A window without a
// report starts the next cycle at once.
inline std::vector<SampledReport> samplePollCycles(std::string_view wire,
                                                   const std::vector<double>& processingSeconds) {
  constexpr std::size_t WindowLength = 62;
  std::vector<SampledReport> sampled;
  double now = 0.0;
  std::size_t cycle = 0;
  for (;;) {
    const auto arrived = static_cast<std::size_t>(std::floor(now * LineCharactersPerSecond));
    if (arrived + WindowLength > wire.size()) break;
    now = static_cast<double>(arrived + WindowLength) / LineCharactersPerSecond;
    if (const auto fields = frameWindow(wire.substr(arrived, WindowLength))) {
      sampled.push_back({now, *fields});
      now += processingSeconds[cycle++ % processingSeconds.size()];
    }
  }
  return sampled;
}

struct TripMessage {
  TripKind kind;
  double value;  // degrees or Hz/second
  double time;
};

// Vector shift: a message at the second consecutive report with a non-zero
// trip count after one with a zero count. R.O.C.O.F.: a message when the
// tripped value turns non-zero.
class TripWatcher {
 public:
  void see(const SampledReport& report) {
    const auto period = static_cast<double>(hexOf(report.fields[0]));
    const auto tripCount = static_cast<double>(hexOf(report.fields[2]));
    double current = 0.0;
    if (tripCount != 0.0) {
      current = 360.0 * ((period - tripCount) / period);
      if (earlier_ == 0.0 && previous_ != 0.0) {
        previous_ = current;
        messages_.push_back({TripKind::VectorShift, current, report.time});
      }
    } else {
      previous_ = 0.0;
    }
    earlier_ = previous_;
    previous_ = current;

    const double tripped = RocofStepHzPerSecond * static_cast<double>(hexOf(report.fields[5]));
    if (tripped != 0.0 && latch_ == 0.0) {
      latch_ = tripped;
      messages_.push_back({TripKind::Rocof, tripped, report.time});
    } else if (tripped == 0.0) {
      latch_ = 0.0;
    }
  }
  const std::vector<TripMessage>& messages() const { return messages_; }

 private:
  double previous_ = 0.0;
  double earlier_ = 0.0;
  double latch_ = 0.0;
  std::vector<TripMessage> messages_;
};

}  // namespace rocof::sim::testing
