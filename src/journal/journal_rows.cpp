#include "journal/journal_rows.h"

#include <cctype>
#include <charconv>
#include <string>
#include <system_error>

#include "journal/row_text.h"

namespace rocof {
namespace {

void appendInteger(Text& text, std::int64_t value) {
  std::array<char, 24> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  text.append(digits.data(), end);
}

void appendOptional(Text& text, const std::optional<Real>& value) {
  if (value) text += shortestDecimal(*value);
}

}  // namespace

std::string_view eventName(EventKind kind) {
  switch (kind) {
    case EventKind::Start:
      return "start";
    case EventKind::VectorTrip:
      return "vector-trip";
    case EventKind::RocofTrip:
      return "rocof-trip";
    case EventKind::LineError:
      return "line-error";
    case EventKind::Overflow:
      return "overflow";
    case EventKind::PortLost:
      return "port-lost";
    case EventKind::PortBack:
      return "port-back";
    case EventKind::Rejected:
      return "rejected";
    case EventKind::LogGap:
      return "log-gap";
    case EventKind::End:
      return "end";
  }
  return "unknown";
}

std::optional<EventKind> parseEventName(std::string_view name) {
  for (int at = 0; at <= static_cast<int>(EventKind::End); ++at) {
    const auto kind = static_cast<EventKind>(at);
    if (eventName(kind) == name) return kind;
  }
  return std::nullopt;
}

Text eventRowText(const EventRow& row, std::uint64_t seq) {
  Text text = utcTimeText(row.unixMs);
  text += ',';
  appendInteger(text, row.unixMs);
  text += ',';
  appendInteger(text, static_cast<std::int64_t>(seq));
  text += ',';
  text += eventName(row.kind);
  text += ',';
  appendOptional(text, row.value);
  text += ',';
  appendOptional(text, row.frequency);
  text += ',';
  text += csvField(printableAscii(row.message));
  text += row.clockSynchronized ? ",synced," : ",unsynced,";
  text += csvField(printableAscii(row.record));
  text += '\n';
  return text;
}

Text valueRowText(const ValueRow& row) {
  Text text = utcTimeText(row.unixMs);
  text += ',';
  appendInteger(text, row.unixMs);
  for (const auto value : MeasurementOrder) {
    text += ',';
    text += shortestDecimal(row.values.*value);
  }
  text += '\n';
  return text;
}

Text valuesFileName(std::int64_t unixMs) {
  return "values-" + utcDateText(unixMs) + ".csv";
}

bool isValuesFileName(std::string_view name) {
  constexpr std::string_view Pattern = "values-0000-00-00.csv";
  if (name.size() != Pattern.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
    if (Pattern[i] == '0' ? !digit : name[i] != Pattern[i]) return false;
  }
  return true;
}

Text seqFileText(std::uint64_t seq) {
  return std::to_string(seq) + "\n";
}

std::optional<std::uint64_t> seqInFileText(std::string_view text) {
  // The number and its line end, nothing else: a file torn or written by
  // something else holds no seq.
  if (text.size() < 2 || text.back() != '\n') return std::nullopt;
  text.remove_suffix(1);
  std::uint64_t seq = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seq);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return seq;
}

}  // namespace rocof
