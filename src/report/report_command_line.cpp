#include "report/report_command_line.h"

#include "journal/row_text.h"
#include "report/time_argument.h"

namespace rocof {
namespace {

std::string compactTime(std::int64_t unixMs) {
  const std::string stamp = utcTimeText(unixMs);  // 2026-12-22T18:11:51.204Z
  std::string compact;
  for (const char c : stamp.substr(0, 19)) {
    if (c != '-' && c != ':') compact += c;
  }
  return compact + 'Z';
}

}  // namespace

std::string reportUsage() {
  return "usage: rocof-report DIR [--from TIME] [--to TIME] [--output FILE] [--relay-id NAME]\n"
         "  DIR              the journal's folder (the viewer's --log DIR)\n"
         "  --from TIME      the period's start: an RFC 3339 time or a UTC date\n"
         "                   (default: the start of the last run)\n"
         "  --to TIME        the period's end; a date takes the whole day\n"
         "                   (default: the end of the last run)\n"
         "  --output FILE    the HTML file to write, - for standard output\n"
         "                   (default: DIR/report-FROM-TO.html)\n"
         "  --relay-id NAME  the relay's name in the report (default: from its port)\n"
         "  --help, --version\n";
}

std::string defaultReportName(std::int64_t fromMs, std::int64_t toMs) {
  return "report-" + compactTime(fromMs) + '-' + compactTime(toMs) + ".html";
}

ReportCommandLine parseReportCommandLine(const std::vector<std::string>& arguments) {
  ReportCommandLine line;
  const auto refuse = [&](std::string problem) {
    line.action = ReportCommandLine::Action::Refuse;
    line.problem = std::move(problem);
    return line;
  };
  bool folderSeen = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string option = arguments[i];
    std::optional<std::string> value;
    if (option.rfind("--", 0) == 0) {
      if (const auto equals = option.find('='); equals != std::string::npos) {
        value = option.substr(equals + 1);
        option.resize(equals);
      }
    }
    if (option == "--help" || option == "-h") {
      line.action = ReportCommandLine::Action::Help;
      return line;
    }
    if (option == "--version") {
      line.action = ReportCommandLine::Action::Version;
      return line;
    }
    if (option == "--from" || option == "--to" || option == "--output" || option == "-o" ||
        option == "--relay-id") {
      if (!value) {
        if (i + 1 >= arguments.size()) return refuse(option + " needs a value");
        value = arguments[++i];
      }
      if (option == "--from" || option == "--to") {
        const bool to = option == "--to";
        const auto time = timeArgument(*value, to);
        if (!time) {
          return refuse(option + " '" + *value +
                        "' is neither an RFC 3339 time (2026-12-22T18:11:51Z) nor a date "
                        "(2026-12-22)");
        }
        (to ? line.toMs : line.fromMs) = *time;
      } else if (option == "--relay-id") {
        if (value->empty()) return refuse("--relay-id needs a name");
        line.relayId = *value;
      } else {
        if (value->empty()) return refuse(option + " needs a file name");
        line.output = *value;
      }
      continue;
    }
    if (option.size() > 1 && option[0] == '-') return refuse("unknown option " + option);
    if (folderSeen) return refuse("one journal folder only ('" + option + "' is a second)");
    line.folder = option;
    folderSeen = true;
  }
  if (!folderSeen) return refuse("the journal's folder is missing");
  if (line.fromMs && line.toMs && *line.fromMs >= *line.toMs) {
    return refuse("--from " + utcTimeText(*line.fromMs) + " is not before --to " +
                  utcTimeText(*line.toMs));
  }
  return line;
}

}  // namespace rocof
