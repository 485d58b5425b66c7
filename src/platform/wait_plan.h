#pragma once

#include <chrono>
#include <optional>

#include "link/line_settings.h"

namespace rocof {

// How the serial device waits for the characters that a window still lacks
// without being woken for every character.
//
// The kernel wakes a reader that waits for input from a terminal at every
// piece of input that arrives, whatever VMIN asks for: VMIN only decides
// whether the wait then ends. On a line that brings one character at a
// time, a reader that waits for input is woken for each. But at the line's
// pace n more characters take at least n character times to come. So while
// the source keeps to that pace ("paced"), the viewer's thread sleeps
// through all but the last of them without asking to be told of input,
// looks, and then waits for input with VMIN set to what is still lacking,
// which the kernel reports at the character that completes the window. At
// every look it takes all that the kernel holds, which at that pace is no
// more than a few characters, so the queue sees what a receiver that stores
// each character at once would have made of it.
//
// A source that is faster than the line (a pseudo-terminal written in
// bursts, a flood) or that has gone quiet is read by a receiver that stores
// each piece of input as it comes ("eager"), until the source has kept to the
// line's pace for a run of characters.
class WaitPlan {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // A piece of input keeps to the line's pace when the line could have
  // carried it in the time since the last look, give or take this many
  // characters: writers that catch up after a delay hand over a few at once.
  static constexpr int PaceSlack = 2;
  // ... where that time counts up to this much: a source that keeps to the
  // line's pace may still hold characters back and hand them over together,
  // as USB adapters do (16 ms by default on common ones).
  static constexpr std::chrono::milliseconds LongestHold{20};
  // Paced again after this many characters in pieces that kept to the pace:
  // about a window, so that one small piece after a burst does not count.
  static constexpr int PacedRun = 64;
  static constexpr int MostReadyCount = 255;  // VMIN's largest value

  struct Step {
    // Longer than zero: sleep this long, not woken by input. Otherwise wait
    // until `readyCount` characters are there.
    std::chrono::nanoseconds sleep{0};
    int readyCount = 0;
  };

  // The shortest time a character takes on the line: a start bit, the data
  // bits, the parity bit if any and one stop bit (a receiver checks only the
  // first stop bit, whatever the sender sends).
  static std::chrono::nanoseconds characterTime(const LineSettings& settings);

  explicit WaitPlan(std::chrono::nanoseconds characterTime) : characterTime_(characterTime) {}

  [[nodiscard]] bool paced() const { return paced_; }

  // A wait for characters begins.
  void begin() { sleptInWait_ = false; }
  // A look at the device at `now` found `arrived` new characters; the wait
  // in progress, if any, still lacks `lacking` (0 or less: it is complete).
  void looked(TimePoint now, int arrived, int lacking);
  // What a paced wait does next; it lacks `lacking` (at least 1).
  Step next(int lacking);

 private:
  void lose();

  std::chrono::nanoseconds characterTime_;
  std::optional<TimePoint> lastLook_;
  bool paced_ = false;
  int run_ = 0;               // characters in paced pieces while eager
  bool sleeping_ = false;     // the step in progress is a sleep
  bool sleptInWait_ = false;  // the wait in progress has slept
};

}  // namespace rocof
