#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rocof {

struct ReportCommandLine {
  enum class Action { Report, Help, Version, Refuse };
  Action action = Action::Report;
  std::string folder;
  std::optional<std::int64_t> fromMs;
  std::optional<std::int64_t> toMs;
  std::string output;   // empty: DIR/report-FROM-TO.html; "-": standard output
  std::string relayId;  // empty: named after the port
  std::string problem;  // why the command line is refused
};

// rocof-report DIR [--from TIME] [--to TIME] [--output FILE] [--relay-id NAME]
ReportCommandLine parseReportCommandLine(const std::vector<std::string>& arguments);

std::string reportUsage();

// "report-20261222T181151Z-20261222T181302Z.html": the default output's name.
std::string defaultReportName(std::int64_t fromMs, std::int64_t toMs);

}  // namespace rocof
