#include "capture/timing_reader.h"

#include "capture/capture_error.h"

namespace rocof {
namespace {

constexpr std::size_t BlockSize = 65536;
// Larger sums are not those of a capture (some 290 000 years of delays).
constexpr std::int64_t LargestTotal = std::int64_t{1} << 62;

}  // namespace

bool TimingReader::fill() {
  if (ended_) return false;
  if (first_ > 0) {
    buffer_.erase(0, first_);
    first_ = 0;
  }
  const std::size_t had = buffer_.size();
  buffer_.resize(had + BlockSize);
  const std::size_t got = read_(buffer_.data() + had, BlockSize);
  buffer_.resize(had + got);
  if (got == 0) ended_ = true;
  return got > 0;
}

std::optional<TimingLine> TimingReader::next() {
  for (;;) {
    const std::size_t end = buffer_.find('\n', first_);
    if (end == std::string::npos) {
      if (buffer_.size() - first_ > LongestTimingLine) {
        throw CaptureError("line " + std::to_string(lineNumber_ + 1) + " is too long");
      }
      if (!fill()) return std::nullopt;  // what is left has no line end: cut off
      continue;
    }
    std::string_view line(buffer_.data() + first_, end - first_);
    first_ = end + 1;
    ++lineNumber_;
    if (line.size() > LongestTimingLine) {
      throw CaptureError("line " + std::to_string(lineNumber_) + " is too long");
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string problem;
    auto parsed = parseTimingLine(line, problem);
    if (!parsed) throw CaptureError("line " + std::to_string(lineNumber_) + ": " + problem);
    return parsed;
  }
}

TimingSummary summarizeTiming(ReadSome read, const std::string& fileName) {
  TimingReader reader(std::move(read));
  TimingSummary summary;
  bool started = false;
  try {
    while (const auto line = reader.next()) {
      summary.durationMicros += line->delayMicros;
      if (line->kind == TimingLine::Kind::Output) summary.characters += line->count;
      if (line->kind == TimingLine::Kind::Look) ++summary.looks;
      if (summary.durationMicros > LargestTotal ||
          summary.characters > static_cast<std::uint64_t>(LargestTotal)) {
        throw CaptureError("line " + std::to_string(reader.lineNumber()) +
                           ": the delays or counts add up to more than a capture can hold");
      }
      if (line->kind == TimingLine::Kind::Header && line->name == ClockHeader) {
        summary.clockSynchronized = line->value == "synced";
      }
      if (line->kind == TimingLine::Kind::Header && line->name == StartTimeHeader && !started) {
        const auto start = parseStartTime(line->value);
        const std::string named = "line " + std::to_string(reader.lineNumber()) +
                                  ": the start time '" + shownText(line->value) + "'";
        if (!start) {
          throw CaptureError(named + " is not a UTC time such as 2026-12-24 07:48:05.123+00:00");
        }
        if (*start < EarliestStartMicros || *start > LatestStartMicros) {
          throw CaptureError(named + " lies outside the years 1980 to 2099 of the clock");
        }
        summary.startUnixMicros = *start;
        started = true;
      }
    }
  } catch (const CaptureError& error) {
    throw CaptureError(fileName + ", " + error.what());
  }
  if (!started) throw CaptureError(fileName + " has no START_TIME header line");
  return summary;
}

}  // namespace rocof
