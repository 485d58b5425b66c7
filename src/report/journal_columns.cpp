#include "report/journal_columns.h"

#include <charconv>
#include <cmath>

namespace rocof {
namespace {

int columnOf(const std::vector<std::string>& header, std::string_view name) {
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == name) return static_cast<int>(i);
  }
  return -1;
}

const std::string* field(const std::vector<std::string>& fields, int column) {
  if (column < 0 || static_cast<std::size_t>(column) >= fields.size()) return nullptr;
  return &fields[static_cast<std::size_t>(column)];
}

constexpr std::array<std::string_view, ValueColumnCount> ValueNames = {
    "frequency_hz",     "vector_limit_deg",   "vector_tripped_deg",
    "rocof_limit_hz_s", "rocof_present_hz_s", "rocof_tripped_hz_s"};

}  // namespace

std::optional<std::int64_t> wholeNumber(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<double> decimalNumber(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::string EventColumns::readHeader(const std::vector<std::string>& header) {
  unixMs_ = columnOf(header, "unix_ms");
  seq_ = columnOf(header, "seq");
  event_ = columnOf(header, "event");
  value_ = columnOf(header, "value");
  frequency_ = columnOf(header, "frequency_hz");
  message_ = columnOf(header, "message");
  clock_ = columnOf(header, "clock");
  record_ = columnOf(header, "record");
  for (const auto& [column, name] : {std::pair{unixMs_, "unix_ms"}, std::pair{event_, "event"},
                                     std::pair{message_, "message"}}) {
    if (column < 0) return std::string("no '") + name + "' column";
  }
  return {};
}

std::optional<JournalEvent> EventColumns::read(const std::vector<std::string>& fields) const {
  const std::string* unixMs = field(fields, unixMs_);
  const std::string* event = field(fields, event_);
  const std::string* message = field(fields, message_);
  if (unixMs == nullptr || event == nullptr || message == nullptr || event->empty()) {
    return std::nullopt;
  }
  JournalEvent row;
  const auto time = wholeNumber(*unixMs);
  if (!time) return std::nullopt;
  row.unixMs = *time;
  row.event = *event;
  row.message = *message;
  if (const std::string* seq = field(fields, seq_); seq != nullptr) {
    if (const auto number = wholeNumber(*seq); number && *number >= 0) {
      row.seq = static_cast<std::uint64_t>(*number);
    }
  }
  if (const std::string* value = field(fields, value_)) row.value = decimalNumber(*value);
  if (const std::string* frequency = field(fields, frequency_)) {
    row.frequency = decimalNumber(*frequency);
  }
  if (const std::string* clock = field(fields, clock_)) row.synced = *clock != "unsynced";
  if (const std::string* record = field(fields, record_)) row.record = *record;
  return row;
}

std::string ValueColumns::readHeader(const std::vector<std::string>& header) {
  unixMs_ = columnOf(header, "unix_ms");
  if (unixMs_ < 0) return "no 'unix_ms' column";
  for (std::size_t i = 0; i < ValueColumnCount; ++i) {
    values_[i] = columnOf(header, ValueNames[i]);
    if (values_[i] < 0) return "no '" + std::string(ValueNames[i]) + "' column";
  }
  return {};
}

std::optional<ValueSample> ValueColumns::read(const std::vector<std::string>& fields) const {
  const std::string* unixMs = field(fields, unixMs_);
  if (unixMs == nullptr) return std::nullopt;
  const auto time = wholeNumber(*unixMs);
  if (!time) return std::nullopt;
  ValueSample sample;
  sample.unixMs = *time;
  for (std::size_t i = 0; i < ValueColumnCount; ++i) {
    const std::string* text = field(fields, values_[i]);
    if (text == nullptr) return std::nullopt;
    const auto value = decimalNumber(*text);
    if (!value) return std::nullopt;
    sample.values[i] = *value;
  }
  return sample;
}

}  // namespace rocof
