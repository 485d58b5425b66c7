#include "sim/line_pacer.h"

namespace rocof::sim {
namespace {

constexpr std::uint64_t CharactersPerSecond = 960;
constexpr std::uint64_t MicrosecondsPerSecond = 1000000;

}  // namespace

std::uint64_t lineCharacters(std::chrono::steady_clock::duration elapsed) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
  if (micros <= 0) return 0;
  const auto whole = static_cast<std::uint64_t>(micros);
  // Seconds and the rest apart, so that no product can overflow.
  return whole / MicrosecondsPerSecond * CharactersPerSecond +
         whole % MicrosecondsPerSecond * CharactersPerSecond / MicrosecondsPerSecond;
}

std::uint64_t LinePacer::allowance(TimePoint now) {
  if (now < start_) {
    // The clock went back past the start: pace from here.
    restart(now);
    return 0;
  }
  const std::uint64_t due = lineCharacters(now - start_);
  if (due <= sent_) return 0;
  if (due - sent_ > LargestBacklog) {
    restart(now);
    return 0;
  }
  return due - sent_;
}

}  // namespace rocof::sim
