#pragma once

// A reader of COMTRADE records (configuration and ASCII data), written from
// the format's layout alone: it shares no code with the writer, so that a
// field the writer puts in the wrong place or form fails here.

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace rocof::testing {

struct ComtradeAnalog {
  int index = 0;
  std::string id, phase, circuit, unit;
  double a = 0, b = 0, skew = 0;
  std::int64_t min = 0, max = 0;
  double primary = 0, secondary = 0;
  std::string ps;
};

struct ComtradeStatus {
  int index = 0;
  std::string id, phase, circuit;
  int normal = 0;
};

// A stamp of the configuration: dd/mm/yyyy,hh:mm:ss.ssssss, as microseconds
// since 1970 (UTC).
struct ComtradeStamp {
  std::int64_t unixMicros = 0;
};

struct ComtradeConfiguration {
  std::string station, device;
  int revision = 0;
  int total = 0, analogCount = 0, statusCount = 0;
  std::vector<ComtradeAnalog> analogs;
  std::vector<ComtradeStatus> statuses;
  double lineFrequency = 0;
  int rates = -1;
  double rate = -1;
  std::int64_t endSample = -1;
  ComtradeStamp first, trigger;
  std::string fileType;
  double timeMultiplier = 0;
  std::string timeCode, localCode;
  std::string timeQuality;
  int leapSecond = -1;
};

struct ComtradeSample {
  std::int64_t number = 0;
  std::int64_t micros = 0;
  std::vector<std::int64_t> analogs;
  std::vector<int> statuses;
};

inline std::vector<std::string> splitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  for (const char c : line) {
    if (c == ',') {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  fields.push_back(field);
  return fields;
}

// The lines of a file whose every line ends with CR LF; a problem when one
// does not.
inline std::vector<std::string> crlfLines(const std::string& text, std::string& problem) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      problem = "a line without CR LF: " + text.substr(at);
      return lines;
    }
    const std::string line = text.substr(at, end - at);
    if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos) {
      problem = "a bare line end in: " + line;
    }
    lines.push_back(line);
    at = end + 2;
  }
  return lines;
}

inline std::optional<std::int64_t> daysOf(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  // Days from 1970-01-01, counted by whole years and months.
  std::int64_t days = 0;
  for (int y = 1970; y < year; ++y)
    days += (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 366 : 365;
  const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  for (int m = 1; m < month; ++m) days += lengths[m - 1] + (m == 2 && leap ? 1 : 0);
  return days + day - 1;
}

inline std::optional<ComtradeStamp> parseStamp(const std::vector<std::string>& fields) {
  if (fields.size() != 2) return std::nullopt;
  int day = 0, month = 0, year = 0, hour = 0, minute = 0;
  double second = 0;
  char s1 = 0, s2 = 0, c1 = 0, c2 = 0;
  std::istringstream date(fields[0]);
  date >> day >> s1 >> month >> s2 >> year;
  if (!date || s1 != '/' || s2 != '/' || fields[0].size() != 10) return std::nullopt;
  if (fields[1].size() != 15 || fields[1][8] != '.') return std::nullopt;
  std::istringstream time(fields[1].substr(0, 8));
  time >> hour >> c1 >> minute >> c2 >> second;
  if (!time || c1 != ':' || c2 != ':') return std::nullopt;
  const auto days = daysOf(year, month, day);
  if (!days) return std::nullopt;
  const std::int64_t micros = std::stoll(fields[1].substr(9));
  return ComtradeStamp{((*days * 24 + hour) * 60 + minute) * 60000000LL +
                       static_cast<std::int64_t>(second) * 1000000LL + micros};
}

// Reads a configuration; `problem` names the first field that breaks the
// layout.
inline ComtradeConfiguration readConfiguration(const std::string& text, std::string& problem) {
  ComtradeConfiguration cfg;
  const std::vector<std::string> lines = crlfLines(text, problem);
  std::size_t next = 0;
  const auto line = [&](std::size_t count, const char* what) -> std::vector<std::string> {
    if (!problem.empty()) return std::vector<std::string>(count);
    if (next >= lines.size()) {
      problem = std::string("missing line: ") + what;
      return std::vector<std::string>(count);
    }
    std::vector<std::string> fields = splitFields(lines[next++]);
    if (fields.size() != count) {
      problem = std::string(what) + " has " + std::to_string(fields.size()) +
                " fields: " + lines[next - 1];
      return std::vector<std::string>(count);
    }
    return fields;
  };
  const auto number = [&](const std::string& field) {
    try {
      std::size_t used = 0;
      const double value = std::stod(field, &used);
      if (used != field.size() && problem.empty()) problem = "not a number: " + field;
      return value;
    } catch (...) {
      if (problem.empty()) problem = "not a number: '" + field + "'";
      return 0.0;
    }
  };
  auto station = line(3, "station line");
  cfg.station = station[0];
  cfg.device = station[1];
  cfg.revision = static_cast<int>(number(station[2]));
  auto counts = line(3, "channel counts");
  cfg.total = static_cast<int>(number(counts[0]));
  if (!problem.empty()) return cfg;
  if (counts[1].empty() || counts[1].back() != 'A' || counts[2].empty() ||
      counts[2].back() != 'D') {
    problem = "channel counts without A and D";
    return cfg;
  }
  cfg.analogCount = static_cast<int>(number(counts[1].substr(0, counts[1].size() - 1)));
  cfg.statusCount = static_cast<int>(number(counts[2].substr(0, counts[2].size() - 1)));
  for (int i = 0; i < cfg.analogCount && problem.empty(); ++i) {
    auto f = line(13, "analog channel");
    ComtradeAnalog channel;
    channel.index = static_cast<int>(number(f[0]));
    channel.id = f[1];
    channel.phase = f[2];
    channel.circuit = f[3];
    channel.unit = f[4];
    channel.a = number(f[5]);
    channel.b = number(f[6]);
    channel.skew = number(f[7]);
    channel.min = static_cast<std::int64_t>(number(f[8]));
    channel.max = static_cast<std::int64_t>(number(f[9]));
    channel.primary = number(f[10]);
    channel.secondary = number(f[11]);
    channel.ps = f[12];
    cfg.analogs.push_back(channel);
  }
  for (int i = 0; i < cfg.statusCount && problem.empty(); ++i) {
    auto f = line(5, "status channel");
    cfg.statuses.push_back(
        {static_cast<int>(number(f[0])), f[1], f[2], f[3], static_cast<int>(number(f[4]))});
  }
  cfg.lineFrequency = number(line(1, "line frequency")[0]);
  cfg.rates = static_cast<int>(number(line(1, "nrates")[0]));
  // With no fixed rate one line still gives the number of the last sample.
  const int rateLines = cfg.rates == 0 ? 1 : cfg.rates;
  for (int i = 0; i < rateLines && problem.empty(); ++i) {
    auto f = line(2, "sample rate");
    cfg.rate = number(f[0]);
    cfg.endSample = static_cast<std::int64_t>(number(f[1]));
  }
  for (ComtradeStamp* stamp : {&cfg.first, &cfg.trigger}) {
    auto f = line(2, "stamp");
    if (!problem.empty()) return cfg;
    const auto parsed = parseStamp(f);
    if (!parsed) {
      problem = "a stamp out of form: " + f[0] + "," + f[1];
      return cfg;
    }
    *stamp = *parsed;
  }
  cfg.fileType = line(1, "file type")[0];
  cfg.timeMultiplier = number(line(1, "timemult")[0]);
  auto codes = line(2, "time code and local code");
  cfg.timeCode = codes[0];
  cfg.localCode = codes[1];
  auto quality = line(2, "time quality and leap second");
  cfg.timeQuality = quality[0];
  cfg.leapSecond = static_cast<int>(number(quality[1]));
  if (problem.empty() && next != lines.size()) problem = "lines after the last field";
  return cfg;
}

// Reads an ASCII data file against its configuration.
inline std::vector<ComtradeSample> readData(const std::string& text,
                                            const ComtradeConfiguration& cfg,
                                            std::string& problem) {
  std::vector<ComtradeSample> samples;
  for (const std::string& line : crlfLines(text, problem)) {
    const std::vector<std::string> fields = splitFields(line);
    if (fields.size() != static_cast<std::size_t>(2 + cfg.analogCount + cfg.statusCount)) {
      problem = "a data row of " + std::to_string(fields.size()) + " fields: " + line;
      return samples;
    }
    ComtradeSample sample;
    try {
      sample.number = std::stoll(fields[0]);
      sample.micros = std::stoll(fields[1]);
      for (int i = 0; i < cfg.analogCount; ++i) sample.analogs.push_back(std::stoll(fields[2 + i]));
      for (int i = 0; i < cfg.statusCount; ++i) {
        sample.statuses.push_back(std::stoi(fields[2 + cfg.analogCount + i]));
      }
    } catch (...) {
      problem = "a data row out of form: " + line;
      return samples;
    }
    samples.push_back(sample);
  }
  return samples;
}

}  // namespace rocof::testing
