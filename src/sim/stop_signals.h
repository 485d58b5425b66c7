#pragma once

#include <atomic>

namespace rocof::sim {

// Makes SIGINT, SIGTERM and SIGHUP set the returned flag (they then also
// interrupt a waiting system call) and ignores SIGPIPE, so that a receiver
// that goes away shows as a failed write. For a program's main thread.
std::atomic<bool>& installStopSignals();

}  // namespace rocof::sim
