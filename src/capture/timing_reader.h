#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "capture/timing_text.h"

namespace rocof {

// Reads up to `capacity` bytes into `buffer`; 0 at the end. A read error
// throws CaptureError.
using ReadSome = std::function<std::size_t(char* buffer, std::size_t capacity)>;

// The lines of a timing file, one after another, read in blocks. A last line
// without a line end was cut off while it was written (the capture ended
// hard) and is left out. Throws CaptureError naming the line for a malformed
// or overlong line.
class TimingReader {
 public:
  explicit TimingReader(ReadSome read) : read_(std::move(read)) {}

  [[nodiscard]] std::optional<TimingLine> next();
  // The number of the line `next` returned last, from 1.
  [[nodiscard]] std::uint64_t lineNumber() const { return lineNumber_; }

 private:
  [[nodiscard]] bool fill();

  ReadSome read_;
  std::string buffer_;
  std::size_t first_ = 0;
  bool ended_ = false;
  std::uint64_t lineNumber_ = 0;
};

// What a whole timing file announces.
struct TimingSummary {
  std::int64_t startUnixMicros = 0;  // the START_TIME header
  std::uint64_t characters = 0;      // the sum of the O lines
  std::int64_t durationMicros = 0;   // the sum of the delays
  bool clockSynchronized = false;    // the CLOCK header says "synced"
  std::uint64_t looks = 0;           // L lines: where the viewer looked
};

// Reads a whole timing file; throws CaptureError when a line is malformed or
// the START_TIME header is missing. `fileName` names it in the messages.
TimingSummary summarizeTiming(ReadSome read, const std::string& fileName);

}  // namespace rocof
