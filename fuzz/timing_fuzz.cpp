// Feeds arbitrary timing files to the timing reader, and plays those it
// accepts over a capture of just the characters they announce: the replay
// then hands out every character once, in order, at times that never go
// back, and throws nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "capture/capture_error.h"
#include "capture/capture_replay.h"
#include "capture/timing_reader.h"

namespace {

using namespace rocof;

void require(bool condition) {
  if (!condition) std::abort();
}

ReadSome source(const std::string& text, std::size_t piece) {
  auto at = std::make_shared<std::size_t>(0);
  return [&text, piece, at](char* buffer, std::size_t capacity) {
    std::size_t count = text.size() - *at;
    if (count > capacity) count = capacity;
    if (count > piece) count = piece;
    std::memcpy(buffer, text.data() + *at, count);
    *at += count;
    return count;
  };
}

// Capture sizes the check plays out in full.
constexpr std::uint64_t LargestPlayed = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string timing(reinterpret_cast<const char*>(data), size);
  const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 17;
  TimingSummary summary;
  try {
    summary = summarizeTiming(source(timing, piece), "fuzz.timing");
  } catch (const CaptureError& error) {
    require(std::strlen(error.what()) > 0);
    return 0;
  }
  if (summary.characters > LargestPlayed) return 0;
  std::string capture(static_cast<std::size_t>(summary.characters) + 3, '\0');
  for (std::size_t i = 0; i < capture.size(); ++i) capture[i] = static_cast<char>(i * 7);

  CaptureReplay replay(source(timing, piece), source(capture, 1000), "fuzz");
  std::string played;
  std::int64_t last = 0;
  while (const auto step = replay.next()) {
    require(step->atMicros >= last);
    if (step->kind == ReplayStep::Kind::Characters) {
      require(!step->characters.empty());
      for (std::size_t i = 0; i < step->characters.size(); ++i) {
        require(step->arrivalOf(i) >= last);
        last = step->arrivalOf(i);
      }
      played.append(step->characters);
    } else {
      last = step->atMicros;
    }
  }
  require(played == capture);
  require(replay.position() == capture.size());
  return 0;
}
