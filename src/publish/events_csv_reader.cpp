#include "publish/events_csv_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "journal/csv_fields.h"

namespace rocof {
namespace {

constexpr std::array<std::string_view, 7> Needed = {"unix_ms",      "seq",     "event", "value",
                                                    "frequency_hz", "message", "clock"};

template <typename Number>
std::optional<Number> number(const std::string& text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return {};
  return value;
}

// Where the line that starts at `from` ends: its '\n', outside quotes.
std::size_t lineEnd(std::string_view text, std::size_t from) {
  bool quoted = false;
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '"') {
      quoted = !quoted;
    } else if (text[i] == '\n' && !quoted) {
      return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<std::vector<std::string>> csvFields(std::string_view line) {
  std::vector<std::string> fields;
  if (!splitCsvRow(line, fields)) return std::nullopt;
  return fields;
}

void EventsCsvReader::add(std::string_view bytes) {
  pending_.append(bytes);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = lineEnd(pending_, start);
    if (end == std::string::npos) break;
    std::string_view line(pending_.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    takeLine(line);
    start = end + 1;
  }
  pending_.erase(0, start);
}

std::optional<OutboxEvent> EventsCsvReader::next() {
  if (rows_.empty()) return std::nullopt;
  OutboxEvent row = std::move(rows_.front());
  rows_.pop_front();
  return row;
}

void EventsCsvReader::restart() {
  if (!pending_.empty()) ++unreadable_;
  pending_.clear();
  headerRead_ = false;
  headerUsable_ = false;
  columns_.clear();
  recordColumn_.reset();
}

void EventsCsvReader::takeHeader(const std::vector<std::string>& fields) {
  headerRead_ = true;
  columns_.clear();
  recordColumn_.reset();
  if (const auto record = std::find(fields.begin(), fields.end(), "record");
      record != fields.end()) {
    recordColumn_ = static_cast<std::size_t>(record - fields.begin());
  }
  for (const std::string_view name : Needed) {
    std::size_t place = 0;
    while (place < fields.size() && fields[place] != name) ++place;
    if (place == fields.size()) return;
    columns_.push_back(place);
  }
  headerUsable_ = true;
}

void EventsCsvReader::takeLine(std::string_view line) {
  const auto fields = csvFields(line);
  if (!headerRead_) {
    if (fields) {
      takeHeader(*fields);
    } else {
      headerRead_ = true;
    }
    return;
  }
  if (line.empty()) return;
  if (!headerUsable_ || !fields) {
    ++unreadable_;
    return;
  }
  std::size_t last = 0;
  for (const std::size_t place : columns_) last = std::max(last, place);
  if (fields->size() <= last) {
    ++unreadable_;
    return;
  }
  const auto field = [&](std::size_t i) -> const std::string& { return (*fields)[columns_[i]]; };
  const auto unixMs = number<std::int64_t>(field(0));
  const auto seq = number<std::uint64_t>(field(1));
  const std::string& clock = field(6);
  if (!unixMs || !seq || field(2).empty() || (clock != "synced" && clock != "unsynced")) {
    ++unreadable_;
    return;
  }
  rows_.push_back(OutboxEvent{.seq = *seq,
                              .unixMs = *unixMs,
                              .event = field(2),
                              .value = field(3),
                              .frequency = field(4),
                              .message = field(5),
                              .clockSynchronized = clock == "synced",
                              .record = recordColumn_ && *recordColumn_ < fields->size()
                                            ? (*fields)[*recordColumn_]
                                            : std::string()});
}

}  // namespace rocof
