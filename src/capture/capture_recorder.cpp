#include "capture/capture_recorder.h"

#include "capture/timing_text.h"

namespace rocof {

std::string lineSettingsText(const LineSettings& settings) {
  return std::to_string(settings.speed) + " " + std::to_string(settings.dataBits) +
         settings.parity + std::to_string(settings.stopBits);
}

void CaptureRecorder::start(std::int64_t startUnixMicros, bool clockSynchronized,
                            std::int64_t startMicros, const std::string& port,
                            const LineSettings& settings, std::string& timing) {
  started_ = true;
  // The header names the start to the millisecond: the delays count from
  // that instant, so that the lines keep their times to the microsecond.
  lastMicros_ = startMicros - (startUnixMicros % 1000 + 1000) % 1000;
  const auto header = [&](std::string name, std::string value) {
    TimingLine line;
    line.kind = TimingLine::Kind::Header;
    line.name = std::move(name);
    line.value = std::move(value);
    timing += timingLineText(line);
  };
  header(std::string(StartTimeHeader), formatStartTime(startUnixMicros));
  header(std::string(ClockHeader), clockSynchronized ? "synced" : "unsynced");
  header("PORT", port);
  header("LINE", lineSettingsText(settings));
}

std::int64_t CaptureRecorder::delayTo(std::int64_t atMicros) {
  // A steady clock never runs back; a late-stamped event is given no delay.
  const std::int64_t delay = atMicros > lastMicros_ ? atMicros - lastMicros_ : 0;
  lastMicros_ += delay;
  return delay;
}

void CaptureRecorder::characters(const std::uint8_t* bytes, std::size_t count,
                                 std::int64_t atMicros, std::string& data, std::string& timing) {
  if (count == 0) return;
  data.append(reinterpret_cast<const char*>(bytes), count);
  TimingLine line;
  line.delayMicros = delayTo(atMicros);
  line.count = count;
  timing += timingLineText(line);
}

void CaptureRecorder::lineError(std::int64_t atMicros, std::string& timing) {
  TimingLine line;
  line.kind = TimingLine::Kind::LineError;
  line.delayMicros = delayTo(atMicros);
  timing += timingLineText(line);
}

void CaptureRecorder::portLost(std::int64_t atMicros, std::string& timing) {
  TimingLine line;
  line.kind = TimingLine::Kind::PortLost;
  line.delayMicros = delayTo(atMicros);
  timing += timingLineText(line);
}

void CaptureRecorder::portBack(std::int64_t atMicros, std::string& timing) {
  TimingLine line;
  line.kind = TimingLine::Kind::PortBack;
  line.delayMicros = delayTo(atMicros);
  timing += timingLineText(line);
}

void CaptureRecorder::cycleLooked(CyclePoint point, std::uint64_t received, std::int64_t atMicros,
                                  std::string& timing) {
  TimingLine line;
  line.kind = TimingLine::Kind::Look;
  line.delayMicros = delayTo(atMicros);
  line.point = point;
  line.count = received;
  timing += timingLineText(line);
}

}  // namespace rocof
