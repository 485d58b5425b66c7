#pragma once

#include <chrono>
#include <cstdint>

namespace rocof::sim {

// How many characters a stream paced like the relay's line may have sent by
// a moment: 960 a second from its start. A stream held up for a moment (a
// busy machine) catches up with a burst of at most a quarter of a second of
// line time. One held up longer (the process stopped and continued, the
// machine suspended and resumed, a clock that stepped) drops its backlog, as
// a line would, and goes on at the line's pace from that moment. A clock
// that steps back never gives a burst: the stream waits, or its pacing
// starts anew from there. Nothing in the arithmetic can wrap.
class LinePacer {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // A quarter of a second of line time.
  static constexpr std::uint64_t LargestBacklog = 240;

  explicit LinePacer(TimePoint start) : start_(start) {}

  // Begins anew at `now` with nothing sent (a receiver that just came).
  void restart(TimePoint now) {
    start_ = now;
    sent_ = 0;
  }
  // The characters that may be written at `now`: at most LargestBacklog.
  std::uint64_t allowance(TimePoint now);
  // Counts characters written.
  void sent(std::uint64_t count) { sent_ += count; }

 private:
  TimePoint start_;
  std::uint64_t sent_ = 0;  // since start_
};

// Whole characters of line time in `elapsed` (not negative).
std::uint64_t lineCharacters(std::chrono::steady_clock::duration elapsed);

}  // namespace rocof::sim
