#include "report/disturbance_record.h"

#include "journal/csv_fields.h"
#include "report/journal_columns.h"
#include "report/line_splitter.h"
#include "report/time_argument.h"

namespace rocof {
namespace {

constexpr double MissingValue = 99999;

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

// "22/12/2026,18:11:53.318000" as milliseconds since 1970, UTC.
std::optional<std::int64_t> stampMs(const std::string& line) {
  if (line.size() < 19 || line[2] != '/' || line[5] != '/' || line[10] != ',') return std::nullopt;
  std::string rfc =
      line.substr(6, 4) + "-" + line.substr(3, 2) + "-" + line.substr(0, 2) + "T" + line.substr(11);
  return timeArgument(trimmed(rfc) + "Z", false);
}

}  // namespace

std::string readRecordLayout(std::string_view cfg, RecordLayout& layout) {
  std::vector<std::string> lines;
  LineSplitter splitter([&](std::string_view line) { lines.emplace_back(line); });
  splitter.feed(cfg);
  if (!splitter.rest().empty()) lines.push_back(splitter.rest());
  std::vector<std::string> fields;
  if (lines.size() < 2 || !splitCsvRow(lines[1], fields) || fields.size() < 3) {
    return "no channel counts on its second line";
  }
  const auto analog = wholeNumber(trimmed(fields[1]).substr(0, trimmed(fields[1]).size() - 1));
  const auto status = wholeNumber(trimmed(fields[2]).substr(0, trimmed(fields[2]).size() - 1));
  if (!analog || !status || *analog < 0 || *status < 0 || *analog > 64 || *status > 64) {
    return "channel counts that cannot be read";
  }
  std::size_t at = 2;
  for (std::int64_t i = 0; i < *analog; ++i, ++at) {
    if (at >= lines.size() || !splitCsvRow(lines[at], fields) || fields.size() < 7) {
      return "an analog channel line that cannot be read";
    }
    const auto a = decimalNumber(trimmed(fields[5]));
    const auto b = decimalNumber(trimmed(fields[6]));
    if (!a || !b) return "an analog channel without its a and b";
    layout.a.push_back(*a);
    layout.b.push_back(*b);
  }
  at += static_cast<std::size_t>(*status) + 1;  // the status channels and the line frequency
  if (at >= lines.size()) return "no sampling rates";
  const auto rates = wholeNumber(trimmed(lines[at]));
  if (!rates || *rates < 0 || *rates > 100) return "sampling rates that cannot be read";
  at += 1 + static_cast<std::size_t>(*rates == 0 ? 1 : *rates);
  if (at >= lines.size()) return "no time of the first sample";
  const auto first = stampMs(trimmed(lines[at]));
  if (!first) return "a time of the first sample that cannot be read";
  layout.firstSampleMs = *first;
  return {};
}

std::optional<PlottedSample> plottedSample(const RecordLayout& layout, std::string_view row) {
  std::vector<std::string> fields;
  if (!splitCsvRow(row, fields) || fields.size() < 2 + layout.a.size()) return std::nullopt;
  const auto micros = wholeNumber(trimmed(fields[1]));
  if (!micros) return std::nullopt;
  PlottedSample sample;
  sample.unixMs = layout.firstSampleMs + *micros / 1000;
  const auto channel = [&](std::size_t i) -> std::optional<double> {
    if (i >= layout.a.size()) return std::nullopt;
    const auto raw = decimalNumber(trimmed(fields[2 + i]));
    if (!raw || *raw == MissingValue) return std::nullopt;
    return layout.a[i] * *raw + layout.b[i];
  };
  sample.frequency = channel(0);
  sample.rocofPresent = channel(4);
  return sample;
}

bool isRecordName(std::string_view name) {
  const std::string stem = recordStem(name);
  return !stem.empty() && !stem.ends_with(".dat") && !stem.ends_with(".cfg") &&
         name.find('/') == std::string_view::npos && name.front() != '.';
}

std::string recordStem(std::string_view name) {
  if (name.ends_with(".cfg")) name.remove_suffix(4);
  return std::string(name);
}

}  // namespace rocof
