#pragma once

#include <atomic>
#include <string>

#include "sim/pacing_clock.h"
#include "sim/sim_options.h"

namespace rocof::sim {

// Writes the report stream of `options` to `outputFd` until `stop` is set,
// the report limit has been sent, or the receiver goes away. Paced at 960
// characters a second unless options.pacing is false; after a pause of more
// than a quarter of a second (the process stopped, the machine suspended)
// the stream drops its backlog and goes on at the line's pace instead of
// sending a burst (see LinePacer). On the server side of a pseudo-terminal the stream waits
// while no receiver has the device open. `stop` is looked at at least every
// 50 ms, so another thread can end the run. The caller keeps and closes the
// descriptor.
//
// Every character the output takes is also written to `copyFd` when it is
// not -1, in the same order.
//
// Returns 0 for a normal end (stop, report limit, a closed pipe) and 1 for a
// write failure, described in `problem` when it is given.
int runSimulator(const SimOptions& options, int outputFd, std::atomic<bool>& stop,
                 std::string* problem = nullptr, int copyFd = -1);
// The same, paced and put to sleep by `clock`.
int runSimulator(const SimOptions& options, int outputFd, std::atomic<bool>& stop,
                 PacingClock& clock, std::string* problem = nullptr, int copyFd = -1);

}  // namespace rocof::sim
