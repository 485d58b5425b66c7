#include "records/record_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "common/civil_date.h"
#include "common/digits.h"
#include "records/record_channels.h"

namespace rocof {
namespace {

constexpr std::string_view LineEnd = "\r\n";
constexpr std::int64_t MillisecondsPerDay = 86400000;

std::int64_t floorDivide(std::int64_t dividend, std::int64_t divisor) {
  const std::int64_t quotient = dividend / divisor;
  return quotient * divisor > dividend ? quotient - 1 : quotient;
}

void appendInteger(Text& text, std::int64_t value) {
  std::array<char, 24> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  text.append(digits.data(), end);
}

// The status values of each sample: 1 from its kind's trigger on while the
// tripped value holds.
struct StatusTrack {
  bool vectorSeen = false;
  bool rocofSeen = false;
  std::array<int, 2> next(const RecordSample& sample) {
    vectorSeen = vectorSeen || sample.vectorTrigger;
    rocofSeen = rocofSeen || sample.rocofTrigger;
    return {vectorSeen && sample.values.vectorShiftTripped != 0 ? 1 : 0,
            rocofSeen && sample.values.rocofTripped != 0 ? 1 : 0};
  }
};

using SampleCodes = std::vector<std::array<std::int32_t, 6>>;

SampleCodes codesOf(const DisturbanceRecord& record) {
  SampleCodes codes;
  codes.reserve(record.samples.size());
  for (const RecordSample& sample : record.samples) {
    std::array<std::int32_t, 6> row{};
    for (std::size_t c = 0; c < AnalogChannels.size(); ++c) {
      row[c] = analogCode(AnalogChannels[c], sample.values.*MeasurementOrder[c]);
    }
    codes.push_back(row);
  }
  return codes;
}

int nominalFrequencyOf(const SampleCodes& codes) {
  std::int64_t sum = 0;
  std::int64_t count = 0;
  for (const auto& row : codes) {
    if (row[0] > 0 && row[0] != MissingCode) {
      sum += row[0];
      ++count;
    }
  }
  // The mean above 55 Hz (55000 codes of 1 mHz) is nearer to 60.
  return count > 0 && sum > 55000 * count ? 60 : 50;
}

Text configurationOf(const DisturbanceRecord& record, const RecordSource& source,
                     const SampleCodes& codes);
Text dataOf(const DisturbanceRecord& record, const SampleCodes& codes);

}  // namespace

Text recordName(std::int64_t unixMs, RecordTrigger trigger) {
  const std::int64_t days = floorDivide(unixMs, MillisecondsPerDay);
  const std::int64_t inDay = unixMs - days * MillisecondsPerDay;
  const CivilDate date = civilFromDays(days);
  Text text;
  appendDigits(text, date.year, 4);
  appendDigits(text, date.month, 2);
  appendDigits(text, date.day, 2);
  text += 'T';
  appendDigits(text, inDay / 3600000, 2);
  appendDigits(text, inDay / 60000 % 60, 2);
  appendDigits(text, inDay / 1000 % 60, 2);
  text += '.';
  appendDigits(text, inDay % 1000, 3);
  text += trigger == RecordTrigger::VectorShift ? "Z-vector" : "Z-rocof";
  return text;
}

Text recordStamp(std::int64_t unixMs) {
  const std::int64_t days = floorDivide(unixMs, MillisecondsPerDay);
  const std::int64_t inDay = unixMs - days * MillisecondsPerDay;
  const CivilDate date = civilFromDays(days);
  Text text;
  appendDigits(text, date.day, 2);
  text += '/';
  appendDigits(text, date.month, 2);
  text += '/';
  appendDigits(text, date.year, 4);
  text += ',';
  appendDigits(text, inDay / 3600000, 2);
  text += ':';
  appendDigits(text, inDay / 60000 % 60, 2);
  text += ':';
  appendDigits(text, inDay / 1000 % 60, 2);
  text += '.';
  appendDigits(text, inDay % 1000 * 1000, 6);
  return text;
}

int nominalFrequency(const DisturbanceRecord& record) {
  return nominalFrequencyOf(codesOf(record));
}

Text configurationText(const DisturbanceRecord& record, const RecordSource& source) {
  return configurationOf(record, source, codesOf(record));
}

Text dataText(const DisturbanceRecord& record) {
  return dataOf(record, codesOf(record));
}

RecordText recordText(const DisturbanceRecord& record, const RecordSource& source) {
  const SampleCodes codes = codesOf(record);
  return {configurationOf(record, source, codes), dataOf(record, codes)};
}

namespace {

Text configurationOf(const DisturbanceRecord& record, const RecordSource& source,
                     const SampleCodes& codes) {
  // Each analog channel's lowest and highest code in the record.
  std::array<std::int32_t, 6> lowest{};
  std::array<std::int32_t, 6> highest{};
  std::array<bool, 6> any{};
  for (const auto& row : codes) {
    for (std::size_t c = 0; c < AnalogChannels.size(); ++c) {
      const std::int32_t code = row[c];
      if (code == MissingCode) continue;
      lowest[c] = any[c] ? std::min(lowest[c], code) : code;
      highest[c] = any[c] ? std::max(highest[c], code) : code;
      any[c] = true;
    }
  }

  Text text;
  text += source.station + ',' + source.device + ",2013";
  text += LineEnd;
  text += "8,6A,2D";
  text += LineEnd;
  for (std::size_t c = 0; c < AnalogChannels.size(); ++c) {
    const AnalogChannel& channel = AnalogChannels[c];
    appendInteger(text, static_cast<std::int64_t>(c + 1));
    text += ',';
    text += channel.id;
    text += ",,,";
    text += channel.unit;
    text += ',';
    text += channel.scaleText;
    text += ",0,0,";
    appendInteger(text, lowest[c]);
    text += ',';
    appendInteger(text, highest[c]);
    text += ",1,1,P";
    text += LineEnd;
  }
  for (std::size_t d = 0; d < StatusChannels.size(); ++d) {
    appendInteger(text, static_cast<std::int64_t>(d + 1));
    text += ',';
    text += StatusChannels[d];
    text += ",,,0";
    text += LineEnd;
  }
  appendInteger(text, nominalFrequencyOf(codes));
  text += LineEnd;
  text += "0";
  text += LineEnd;
  text += "0,";
  appendInteger(text, static_cast<std::int64_t>(record.samples.size()));
  text += LineEnd;
  text +=
      recordStamp(record.samples.empty() ? record.triggerUnixMs : record.samples.front().unixMs);
  text += LineEnd;
  text += recordStamp(record.triggerUnixMs);
  text += LineEnd;
  text += "ASCII";
  text += LineEnd;
  text += "1";
  text += LineEnd;
  text += "0," + localCodeText(record.clock.localOffsetMinutes);
  text += LineEnd;
  text += timeQualityCode(record.clock);
  text += ',';
  appendInteger(text, record.clock.leapSecond);
  text += LineEnd;
  return text;
}

Text dataOf(const DisturbanceRecord& record, const SampleCodes& codes) {
  Text text;
  text.reserve(record.samples.size() * 64);
  StatusTrack status;
  std::int64_t previousMicros = std::numeric_limits<std::int64_t>::min();
  const std::int64_t firstMs = record.samples.empty() ? 0 : record.samples.front().unixMs;
  std::int64_t number = 0;
  for (std::size_t i = 0; i < record.samples.size(); ++i) {
    const RecordSample& sample = record.samples[i];
    std::int64_t micros = (sample.unixMs - firstMs) * 1000;
    if (previousMicros != std::numeric_limits<std::int64_t>::min()) {
      micros = std::max(micros, previousMicros + 1);
    }
    previousMicros = micros;
    appendInteger(text, ++number);
    text += ',';
    appendInteger(text, micros);
    for (const std::int32_t code : codes[i]) {
      text += ',';
      appendInteger(text, code);
    }
    for (const int value : status.next(sample)) {
      text += ',';
      appendInteger(text, value);
    }
    text += LineEnd;
  }
  return text;
}

}  // namespace
}  // namespace rocof
