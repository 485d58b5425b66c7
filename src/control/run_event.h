#pragma once

#include <cstdint>
#include <optional>

#include "common/measurement_set.h"
#include "common/text.h"
#include "control/recorder.h"
#include "journal/journal_rows.h"

namespace rocof {

// One event of the run, made once by the event stage and handed, the same
// value, to every output: what happened, when by the run's clock, its
// words, and the journal's row.
struct RunEvent {
  enum class Type {
    Started,         // the run begins
    PortOpened,      // the port is open and watched (no row of its own)
    Tripped,         // a trip message went into the trip log
    LineRestarted,   // one poll cycle restarted for line trouble
    ReportRejected,  // one report thrown away for an error in its processing
    BurstOver,       // the rest of a burst of restarts or rejections, told together
    PortLost,        // the device that stands for the port went away
    PortBack,        // ... and came back
    Ended,           // the run ends
  };

  Type type = Type::Started;
  EventKind kind = EventKind::Start;  // the journal's word for it
  std::int64_t unixMs = 0;            // from the run's clock (a burst's rest: its last)
  bool clockSynchronized = true;
  Text port;     // the device that stands for the port
  Text message;  // as the journal's message column holds it
  // A trip as the trip log took it.
  std::optional<TripRecord> trip;
  // The error code of a line restart or a rejected report (and of the
  // burst a BurstOver ends).
  int code = 0;
  // A line restart or rejection that opens a burst: told at once, where the
  // rest of its burst is told by a BurstOver.
  bool firstOfBurst = false;
  Text record;  // the disturbance record of a trip, when records are kept
  // The event's number: the journal's row with a journal (none while the
  // row waits, and for the events that make no row of their own), the
  // run's own count of the events that would make one without.
  std::optional<std::uint64_t> seq;
  bool seqFromJournal = false;
  bool failed = false;  // of the end: the failure report ended the run
};

// Where the run's events go: each output is told every event, every report
// shown, and the program's pauses, on the program's thread, in the order
// the outputs were registered. An output never reads another, never
// changes what the program does or shows, and blocks the program's thread
// only as its class says.
class RunOutput {
 public:
  virtual ~RunOutput() = default;
  virtual void event(const RunEvent& /*event*/) {}
  // The next report is about to be processed: what was told so far must be
  // kept by now.
  virtual void beforeReport() {}
  // A report was processed and is shown: the six values of row 7.
  virtual void sampled(const MeasurementSet& /*values*/) {}
  // The program is between two steps of its own.
  virtual void idle() {}
};

// The output whose rows number the events (the journal): it is told each
// event before the others and answers the seq of the row it wrote.
class EventKeeper : public RunOutput {
 public:
  [[nodiscard]] virtual std::optional<std::uint64_t> keep(const RunEvent& event) = 0;
};

// The output that puts each trip into a disturbance record: asked the
// record's name before the trip's row is kept.
class TripRecordNamer {
 public:
  virtual ~TripRecordNamer() = default;
  [[nodiscard]] virtual Text recordFor(const RunEvent& trip) = 0;
};

}  // namespace rocof
